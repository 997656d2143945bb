// The DOS far heap behind farmalloc, farfree and farcoreleft (far_ptr.h):
// paragraph-aligned blocks of conventional memory.
#pragma once

void far_heap_reset();
