// The DOS far heap: paragraph-aligned blocks of conventional memory. A block
// of up to 65536 bytes is addressable as one segment from offset 0.
#pragma once
#include <cstdint>

#include "memory.h"

void far_heap_reset();
far_ptr farmalloc(unsigned long size);  // a null pointer when the memory is not there
void farfree(far_ptr block);
unsigned long farcoreleft();            // bytes left above the highest block
