// The DOS far heap behind farmalloc, farfree and farcoreleft (dos.h):
// paragraph-aligned blocks of conventional memory.
#pragma once

void far_heap_reset();
