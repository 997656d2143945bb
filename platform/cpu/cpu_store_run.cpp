#include "cpu_store_run.h"

#include "cpu_alu.h"

// DI and BX live in host registers for the run: guest stores reach only
// emulated memory, so nothing else can change them meanwhile.
StoreRunResult execute_store_run(CpuState& cpu, const DecodedPage& page, uint32_t offset, uint16_t ip) {
    const uint32_t generation = page.generation;
    const Decoded* e = cached_at(page, offset);  // the members follow it in order
    const uint32_t count = e->run_count;
    const uint32_t ds_base = segment_base(cpu, DS);
    const uint16_t bx = reg16(cpu, EBX);
    uint16_t di = reg16(cpu, EDI);
    uint32_t done = 0;
    int step = STEP_OK;
    for (; done < count; ++done, ++e) {
        const uint16_t at = uint16_t(di + e->disp);
        const uint32_t base = e->segment == DS ? ds_base : segment_base(cpu, e->segment);
        if (e->opcode == 0xC7) {
            if (e->flags & DECODED_OPSIZE) {
                if (at > 0xFFFC) [[unlikely]] step = limit_fault(e->segment, at, 4);
                else mem_write32(base + at, e->imm);
            } else {
                if (at > 0xFFFE) [[unlikely]] step = limit_fault(e->segment, at, 2);
                else mem_write16(base + at, uint16_t(e->imm));
            }
        } else if (e->opcode == 0xC6) {
            mem_write8(base + at, uint8_t(e->imm));
        } else {
            di = uint16_t(add_with_flags<16>(cpu, di, bx, 0));
        }
        if (step != STEP_OK) [[unlikely]]
            break;
        ip = uint16_t(ip + e->length);
        if (page.generation != generation) [[unlikely]] {  // a store rewrote this code
            ++done;
            break;
        }
    }
    set_reg16(cpu, EDI, di);
    cpu.eip = ip;
    return {step, ip, done};
}
