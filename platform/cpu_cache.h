// The decoded-code cache: one Decoded per linear address, in pages that
// match the memory's 4 KB pages. A guest or host write to a page holding
// decoded code (PAGE_CODE) drops that page's decodings, and those of the
// page before it, whose last instructions may reach into it.
#pragma once
#include <cstdint>

#include "cpu_internal.h"

struct DecodedPage {
    uint32_t generation = 1;  // an entry is valid when its generation matches
    Decoded entries[1u << PAGE_SHIFT];
};

extern DecodedPage* decoded_pages[PAGE_COUNT];

// Decodes, caches where the instruction can be cached, and returns it
// (in `scratch` when it cannot be: it wraps within its segment or lies in the VGA window).
const Decoded& decode_and_cache(uint16_t cs, uint16_t ip, Decoded& scratch);

inline const Decoded& decoded_at(uint16_t cs, uint16_t ip, Decoded& scratch) {
    uint32_t linear = ((uint32_t(cs) << 4) + ip) & ADDRESS_MASK;
    if (const DecodedPage* page = decoded_pages[linear >> PAGE_SHIFT]) {
        const Decoded& entry = page->entries[linear & ((1u << PAGE_SHIFT) - 1)];
        if (entry.generation == page->generation && uint32_t(ip) + entry.length <= 0x10000u) return entry;
    }
    return decode_and_cache(cs, ip, scratch);
}

void code_cache_flush();
