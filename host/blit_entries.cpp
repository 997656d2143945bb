#include "blit_entries.h"

#include "native_code.h"
#include "image_format.h"

namespace {

constexpr uint32_t NON_PLANAR_UNIT = 16;  // one paragraph of bytes
constexpr uint32_t PLANAR_UNIT = 64;      // one paragraph in each of the four planes

constexpr GeneralRegister ALL_GENERAL[] = {EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI};

// popa: the low halves come back, the upper halves stay as the image left them.
void restore_low_halves(CpuState& cpu, const CpuState& saved) {
    for (GeneralRegister r : ALL_GENERAL) set_reg16(cpu, r, reg16(saved, r));
}

// DS and SS come back too: the caller's own frame lives on SS, and no image
// of the format changes either.
void restore_segments(CpuState& cpu, const CpuState& saved) {
    cpu.sregs[DS] = saved.sregs[DS];
    cpu.sregs[SS] = saved.sregs[SS];
}

}  // namespace

void blit_32(far_ptr destination, far_ptr image, uint32_t pitch, uint32_t x, uint32_t y) {
    CpuState& cpu = cpu_registers();
    const CpuState saved = cpu;

    cpu.sregs[DS] = destination.segment;
    cpu.regs[EDI] = destination.offset;  // cleared, then DI loaded: EDI = offset widened
    cpu.regs[EBX] = pitch;
    uint64_t product = uint64_t(y) * pitch;  // mul ebx: EDX:EAX
    cpu.regs[EAX] = uint32_t(product) + x;
    cpu.regs[EDX] = uint32_t(product >> 32);
    cpu.regs[EDI] += cpu.regs[EAX];
    call_image(image, cpu);

    for (GeneralRegister r : ALL_GENERAL) cpu.regs[r] = saved.regs[r];
    restore_segments(cpu, saved);
}

void blit_16(far_ptr destination, far_ptr image, uint16_t pitch, uint16_t x, uint16_t y) {
    CpuState& cpu = cpu_registers();
    const CpuState saved = cpu;

    cpu.sregs[DS] = destination.segment;
    set_reg16(cpu, EDI, destination.offset);
    set_reg16(cpu, EBX, pitch);
    uint32_t product = uint32_t(y) * pitch;  // mul bx: DX:AX
    set_reg16(cpu, EAX, uint16_t(uint16_t(product) + x));
    set_reg16(cpu, EDX, uint16_t(product >> 16));
    set_reg16(cpu, EDI, uint16_t(reg16(cpu, EDI) + reg16(cpu, EAX)));
    call_image(image, cpu);

    restore_low_halves(cpu, saved);
    restore_segments(cpu, saved);
}

void blit_normalized(far_ptr destination, far_ptr image, uint16_t pitch, uint16_t x, uint16_t y) {
    CpuState& cpu = cpu_registers();

    // The ordinary-code part: its scratch registers are AX-DX and ES, and the
    // caller finds them as this arithmetic leaves them.
    cpu.sregs[ES] = image.segment;
    uint32_t linear = uint32_t(pitch) * y + x + destination.offset;
    uint32_t unit = peek(image) == PLANAR_SIGNATURE ? PLANAR_UNIT : NON_PLANAR_UNIT;
    uint16_t offset = uint16_t(linear % unit);
    uint16_t segment = uint16_t(destination.segment + linear / unit);
    set_reg16(cpu, EAX, offset);
    set_reg16(cpu, ECX, uint16_t(unit));
    set_reg16(cpu, EDX, segment);
    set_reg16(cpu, EBX, pitch);

    // The register-level call: pusha, push ds ... pop ds, popa.
    const CpuState saved = cpu;
    cpu.sregs[DS] = segment;
    set_reg16(cpu, EDI, offset);
    set_reg16(cpu, EBX, pitch);
    call_image(image, cpu);

    restore_low_halves(cpu, saved);
    restore_segments(cpu, saved);
}
