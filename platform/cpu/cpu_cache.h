// The decoded-code cache, in pages that match the memory's 4 KB pages. A
// page keeps its decoded instructions densely, in the order they were
// decoded, and a slot per byte offset that names the instruction starting
// there: straight-line code then reads consecutive entries. A guest or
// host write to a line holding decoded code (see memory.h) drops that
// page's decodings, and those of the page before it, whose last
// instructions may reach into it.
#pragma once
#include <cstdint>

#include "cpu_internal.h"

constexpr uint32_t PAGE_BYTES = 1u << PAGE_SHIFT;

struct DecodedPage {
    uint32_t generation = 1;        // moves on whenever the page's decodings are dropped
    uint32_t used = 0;              // entries of `entries` in use
    uint16_t slot[PAGE_BYTES] = {}; // 1 + index into entries of the instruction at that offset, 0: none
    Decoded entries[PAGE_BYTES];
};

extern DecodedPage* decoded_pages[PAGE_COUNT];

// Image-store runs (executed by cpu_store_run.cpp): the cache marks each run
// of member forms it decodes. Longest run: bounds how long a hardware
// interrupt waits.
constexpr uint8_t MAX_STORE_RUN = 64;
bool store_run_member(const Decoded& d);

// Decodes, caches where the instruction can be cached, and returns it
// (in `scratch` when it cannot be: it wraps within its segment or lies in the VGA window).
const Decoded& decode_and_cache(uint16_t cs, uint16_t ip, Decoded& scratch);

// The cached instruction at a page offset, or nullptr.
inline const Decoded* cached_at(const DecodedPage& page, uint32_t offset) {
    uint16_t slot = page.slot[offset];
    return slot ? &page.entries[slot - 1] : nullptr;
}

inline const Decoded& decoded_at(uint16_t cs, uint16_t ip, Decoded& scratch) {
    uint32_t linear = ((uint32_t(cs) << 4) + ip) & ADDRESS_MASK;
    if (const DecodedPage* page = decoded_pages[linear >> PAGE_SHIFT]) {
        const Decoded* entry = cached_at(*page, linear & (PAGE_BYTES - 1));
        if (entry && uint32_t(ip) + entry->length <= 0x10000u) return *entry;
    }
    return decode_and_cache(cs, ip, scratch);
}

void code_cache_flush();
// Puts the cache's hooks on memory writes and resets (done by the first decoding, and by the fast form).
void code_cache_hooks_install();
