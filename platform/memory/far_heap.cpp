/*
 * Serves the far heap from an ordered map of blocks kept on the host, so the bookkeeping takes no
 * guest memory.
 */
#include "far_heap.h"

#include <map>

#include "memory.h"

namespace {

struct FarHeap {
    std::map<uint16_t, uint32_t> blocks;  // allocated blocks by first segment, with their length in paragraphs
};
FarHeap heap;

}  // namespace

void far_heap_reset() { heap = FarHeap{}; }

far_ptr farmalloc(unsigned long size) {
    if (size == 0) size = 1;
    // Checked before rounding, so size + 15 cannot overflow.
    if (size > uint32_t(HEAP_END_SEGMENT - HEAP_FIRST_SEGMENT) * 16) return {};
    uint32_t paragraphs = uint32_t((size + 15) / 16);
    // First fit over the gaps between blocks.
    uint32_t candidate = HEAP_FIRST_SEGMENT;
    for (const auto& [segment, length] : heap.blocks) {
        // Blocks come in segment order: past one at 1100h of 10h paragraphs, the candidate becomes
        // 1110h.
        if (candidate + paragraphs <= segment) break;
        candidate = segment + length;
    }
    if (candidate + paragraphs > HEAP_END_SEGMENT) return {};
    heap.blocks[uint16_t(candidate)] = paragraphs;
    return MK_FP(uint16_t(candidate), 0);
}

void farfree(far_ptr block) {
    // Blocks start at offset 0, so other pointers are ignored; a segment that starts no block
    // erases nothing.
    if (block.offset != 0) return;
    heap.blocks.erase(block.segment);
}

unsigned long farcoreleft() {
    uint32_t top = HEAP_FIRST_SEGMENT;
    if (!heap.blocks.empty()) top = heap.blocks.rbegin()->first + heap.blocks.rbegin()->second;
    return (unsigned long)(HEAP_END_SEGMENT - top) * 16;
}
