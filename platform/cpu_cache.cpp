/*
 * Keeps decoded instructions in lazily allocated pages and drops them by raising a page's
 * generation, so a stale entry stays in place but no longer matches. A decode marks the pages it
 * covers with PAGE_CODE, and the memory hooks lead back here to invalidate them.
 */
#include "cpu_cache.h"

#include <memory>

DecodedPage* decoded_pages[PAGE_COUNT];

namespace {

std::unique_ptr<DecodedPage> page_storage[PAGE_COUNT];
bool hooks_installed = false;

void invalidate_page(uint32_t page) {
    if (DecodedPage* p = decoded_pages[page & (PAGE_COUNT - 1)]) ++p->generation;
}

void code_written(uint32_t address) {
    uint32_t page = (address & ADDRESS_MASK) >> PAGE_SHIFT;
    invalidate_page(page);
    invalidate_page(page - 1);  // wraps to the last page at 1 MB, as addresses do
    page_flags[page] &= uint8_t(~PAGE_CODE);
}

DecodedPage* page_for(uint32_t page) {
    if (!decoded_pages[page]) {
        if (!hooks_installed) {
            memory_set_code_write_hook(code_written);
            memory_set_code_flush_hook(code_cache_flush);
            hooks_installed = true;
        }
        page_storage[page] = std::make_unique<DecodedPage>();
        decoded_pages[page] = page_storage[page].get();
    }
    return decoded_pages[page];
}

}  // namespace

const Decoded& decode_and_cache(uint16_t cs, uint16_t ip, Decoded& scratch) {
    decode_instruction(cs, ip, scratch);
    uint32_t first = ((uint32_t(cs) << 4) + ip) & ADDRESS_MASK;
    uint32_t last = (first + scratch.length - 1) & ADDRESS_MASK;
    uint32_t first_page = first >> PAGE_SHIFT, last_page = last >> PAGE_SHIFT;
    // The end may touch the segment limit but not pass it: at ip FFFEh, two bytes give 10000h and
    // are cached, three are not.
    bool cacheable = uint32_t(ip) + scratch.length <= 0x10000u &&
                     !((page_flags[first_page] | page_flags[last_page]) & PAGE_VGA);
    if (!cacheable) return scratch;
    DecodedPage* page = page_for(first_page);
    Decoded& entry = page->entries[first & ((1u << PAGE_SHIFT) - 1)];
    entry = scratch;
    entry.generation = page->generation;
    page_flags[first_page] |= PAGE_CODE;
    // An instruction that crosses a page is stored only under its first page. Flagging the last
    // page too lets a write to its tail reach code_written, which also invalidates the page
    // before.
    page_flags[last_page] |= PAGE_CODE;
    return entry;
}

void code_cache_flush() {
    for (uint32_t page = 0; page < PAGE_COUNT; ++page) {
        invalidate_page(page);
        page_flags[page] &= uint8_t(~PAGE_CODE);
    }
}
