#include "cpu_cache.h"

#include <cstring>
#include <memory>

#include "cpu_handlers.h"
#include "fast_image.h"

DecodedPage* decoded_pages[PAGE_COUNT];

namespace {
constexpr uint8_t OPCODE_ROW_STEP = 0x03;  // add r16,r/m16
constexpr uint8_t MODRM_RM_DI = 5;         // [di+disp]
}  // namespace

// Members: immediate stores to [di+disp8/16] (any segment, any size) and
// `add di,bx`, the image's row step.
bool store_run_member(const Decoded& d) {
    if (d.handler == mov_e_i<32> || d.handler == mov_e_i<16> || d.handler == mov_e_i<8>)
        return (d.flags & DECODED_MEMORY) && d.rm == MODRM_RM_DI && d.base_mask && !d.index_mask;
    return d.handler == alu_g_e<16> && d.opcode == OPCODE_ROW_STEP && !(d.flags & DECODED_MEMORY) && d.reg == EDI &&
           d.rm == EBX;
}

namespace {

std::unique_ptr<DecodedPage> page_storage[PAGE_COUNT];
bool hooks_installed = false;

// Entries stay readable after a drop (a handler may still be using one);
// they are only reused by later decoding.
void drop_page(uint32_t page) {
    if (DecodedPage* p = decoded_pages[page & (PAGE_COUNT - 1)]) {
        if (p->used == 0) return;
        ++p->generation;
        p->used = 0;
        std::memset(p->slot, 0, sizeof p->slot);
    }
}

// A write to a line that holds code: the page's decodings go, with those of
// the page before it (its last instructions may reach into this one), and
// the fast forms of image code on either page.
void code_written(uint32_t address) {
    uint32_t page = (address & ADDRESS_MASK) >> PAGE_SHIFT;
    drop_page(page);
    drop_page(page - 1);  // wraps to the last page at 1 MB, as addresses do
    fast_image_code_written(address);
    memory_clear_code(page);
    memory_clear_code(page - 1);
}

DecodedPage* page_for(uint32_t page) {
    if (!decoded_pages[page]) {
        code_cache_hooks_install();
        page_storage[page] = std::make_unique<DecodedPage>();
        decoded_pages[page] = page_storage[page].get();
    }
    return decoded_pages[page];
}

// Stores a decoded instruction at a page offset; marks the pages its bytes lie in.
Decoded& cache_entry(DecodedPage& page, uint32_t page_number, uint32_t offset, const Decoded& d) {
    Decoded& entry = page.entries[page.used];
    entry = d;
    entry.generation = page.generation;
    entry.run_count = 0;
    page.slot[offset] = uint16_t(++page.used);
    memory_mark_code((page_number << PAGE_SHIFT) + offset, d.length);
    return entry;
}

constexpr uint32_t LONGEST_INSTRUCTION = 15;

// Decodes the instructions that follow a run member within its page and
// marks every member with the length of the run from there on. The first
// member is the entry cached last.
void mark_store_run(DecodedPage& page, uint32_t page_number, Decoded& first, uint32_t offset, uint16_t cs, uint16_t ip) {
    Decoded* members[MAX_STORE_RUN];
    uint32_t count = 0;
    members[count++] = &first;
    uint32_t at = offset + first.length;
    uint16_t at_ip = uint16_t(ip + first.length);
    while (count < MAX_STORE_RUN && at + LONGEST_INSTRUCTION <= PAGE_BYTES &&
           uint32_t(at_ip) + LONGEST_INSTRUCTION <= 0x10000u && page.used < PAGE_BYTES) {
        // Members follow each other in `entries`, so the run reads them in order.
        Decoded fresh;
        decode_instruction(cs, at_ip, fresh);
        if (!store_run_member(fresh)) break;
        Decoded* next = &cache_entry(page, page_number, at, fresh);
        members[count++] = next;
        at += next->length;
        at_ip = uint16_t(at_ip + next->length);
    }
    for (uint32_t i = 0; i < count; ++i) members[i]->run_count = uint8_t(count - i);
}

}  // namespace

const Decoded& decode_and_cache(uint16_t cs, uint16_t ip, Decoded& scratch) {
    decode_instruction(cs, ip, scratch);
    uint32_t first = ((uint32_t(cs) << 4) + ip) & ADDRESS_MASK;
    uint32_t last = (first + scratch.length - 1) & ADDRESS_MASK;
    uint32_t first_page = first >> PAGE_SHIFT, last_page = last >> PAGE_SHIFT;
    bool cacheable = uint32_t(ip) + scratch.length <= 0x10000u &&
                     !((page_flags[first_page] | page_flags[last_page]) & PAGE_VGA);
    if (!cacheable) return scratch;
    DecodedPage* page = page_for(first_page);
    uint32_t offset = first & (PAGE_BYTES - 1);
    if (page->used >= PAGE_BYTES) drop_page(first_page);  // full of stale decodings
    Decoded& entry = cache_entry(*page, first_page, offset, scratch);
    if (store_run_member(entry)) mark_store_run(*page, first_page, entry, offset, cs, ip);
    return entry;
}

void code_cache_flush() {
    for (uint32_t page = 0; page < PAGE_COUNT; ++page) {
        drop_page(page);
        memory_clear_code(page);
    }
    fast_image_flush();
}

void code_cache_hooks_install() {
    if (hooks_installed) return;
    memory_set_code_write_hook(code_written);
    memory_set_code_flush_hook(code_cache_flush);
    hooks_installed = true;
}
