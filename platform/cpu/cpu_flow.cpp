// Handlers of jumps, calls, returns, loops and software interrupts. Every
// check comes before the first change, so a faulting transfer changes
// nothing; a transfer taken returns STEP_BRANCH.
#include "cpu_handlers.h"

namespace {

// The target of a relative transfer: IP (already past the instruction) plus
// the sign-extended displacement.
template <int S> uint32_t relative_target(const CpuState& cpu, const Decoded& d) {
    // With S = 32 the sum keeps its carry, so a caller can fault a target past FFFFh; with S = 16
    // it wraps. From IP FFF0h a displacement of 20h gives 10010h or 0010h.
    if constexpr (S == 32) return cpu.eip + d.imm;
    else return (cpu.eip + d.imm) & 0xFFFF;
}

// Reads a far pointer (offset, then selector) from the ModR/M memory operand.
template <int S> int read_far_pointer(const CpuState& cpu, const Decoded& d, uint32_t& offset, uint16_t& selector) {
    uint16_t at = effective_offset(cpu, d);
    if constexpr (S == 16) {
        uint16_t low;
        if (int f = read_checked16(cpu, d.segment, at, low)) return f;
        offset = low;
    } else {
        if (int f = read_checked32(cpu, d.segment, at, offset)) return f;
    }
    // The selector's offset wraps on its own: with S = 16 and a pointer at FFFEh, the offset word
    // passes its limit check and the selector comes from 0000h.
    return read_checked16(cpu, d.segment, uint16_t(at + S / 8), selector);
}

// Loads CS without any check on the selector; an offset past FFFFh is the one way to fail, and it
// is tested before CS changes.
template <int S> int far_transfer(CpuState& cpu, uint16_t selector, uint32_t offset) {
    if (S == 32 && offset > 0xFFFF) return fault(VECTOR_GENERAL);
    cpu.sregs[CS] = selector;
    cpu.eip = offset & 0xFFFF;
    return STEP_BRANCH;
}

template <int S> int far_call(CpuState& cpu, uint16_t selector, uint32_t offset) {
    // far_transfer repeats this test, but by then the pushes would have changed SP and memory.
    if (S == 32 && offset > 0xFFFF) return fault(VECTOR_GENERAL);
    // Both slots are checked before either push. With S = 32 and SP = 6 the first would land at 2
    // and the second at FFFEh, so the call faults with nothing written.
    if (int f = push_fault(cpu, 2, S / 8)) return f;
    // CS goes first, leaving IP at the lower address, where ret_far and iret look for it.
    push_unchecked<S>(cpu, cpu.sregs[CS]);
    push_unchecked<S>(cpu, cpu.eip);
    return far_transfer<S>(cpu, selector, offset);
}

}  // namespace

CPU_HANDLER(jcc) {
    if (!condition(cpu, d.opcode & 15)) return STEP_OK;
    // This handler has no size parameter, so the operand size comes from the decoded flags at run
    // time.
    return jump_near(cpu, (d.flags & DECODED_OPSIZE) ? cpu.eip + d.imm : (cpu.eip + d.imm) & 0xFFFF, d.flags & DECODED_OPSIZE);
}

CPU_SIZED_HANDLER(jmp_rel) { return jump_near(cpu, relative_target<S>(cpu, d), S == 32); }

CPU_SIZED_HANDLER(jmp_far) { return far_transfer<S>(cpu, d.imm2, d.imm); }

CPU_SIZED_HANDLER(jmp_e) {
    Operand op;
    if (int f = resolve<S>(cpu, d, op)) return f;
    // The operand is the absolute target, not a displacement.
    return jump_near(cpu, read_operand<S>(cpu, op), S == 32);
}

CPU_SIZED_HANDLER(jmp_far_m) {
    if (!(d.flags & DECODED_MEMORY)) return STEP_UNSUPPORTED;
    uint32_t offset;
    uint16_t selector;
    if (int f = read_far_pointer<S>(cpu, d, offset, selector)) return f;
    return far_transfer<S>(cpu, selector, offset);
}

CPU_SIZED_HANDLER(call_rel) {
    uint32_t target = relative_target<S>(cpu, d);
    // Tested before the push, because a fault raised afterwards would leave SP moved.
    if (S == 32 && target > 0xFFFF) return fault(VECTOR_GENERAL);
    if (int f = push<S>(cpu, cpu.eip)) return f;
    cpu.eip = target;
    return STEP_BRANCH;
}

CPU_SIZED_HANDLER(call_e) {
    Operand op;
    if (int f = resolve<S>(cpu, d, op)) return f;
    // Read before the push, so a target held in SP, or in the stack slot about to be overwritten,
    // is still the old value.
    uint32_t target = read_operand<S>(cpu, op);
    if (S == 32 && target > 0xFFFF) return fault(VECTOR_GENERAL);
    if (int f = push<S>(cpu, cpu.eip)) return f;
    cpu.eip = target;
    return STEP_BRANCH;
}

CPU_SIZED_HANDLER(call_far_i) { return far_call<S>(cpu, d.imm2, d.imm); }

CPU_SIZED_HANDLER(call_far_m) {
    if (!(d.flags & DECODED_MEMORY)) return STEP_UNSUPPORTED;
    uint32_t offset;
    uint16_t selector;
    if (int f = read_far_pointer<S>(cpu, d, offset, selector)) return f;
    return far_call<S>(cpu, selector, offset);
}

// C3 and C2 imm16: the immediate is released after the return address.
CPU_SIZED_HANDLER(ret_near) {
    uint32_t target;
    // Peeking leaves SP alone until the limit check and the target check have both passed.
    if (int f = stack_peek<S>(cpu, 0, target)) return f;
    if (S == 32 && target > 0xFFFF) return fault(VECTOR_GENERAL);
    set_reg16(cpu, ESP, uint16_t(sp16(cpu) + S / 8 + d.imm));
    cpu.eip = target;
    return STEP_BRANCH;
}

CPU_SIZED_HANDLER(ret_far) {
    uint32_t offset, selector;
    if (int f = stack_peek<S>(cpu, 0, offset)) return f;
    // The selector's slot is S / 8 bytes wide but only its low word is read; with S = 32 the upper
    // word is ignored.
    if (int f = stack_peek<16>(cpu, S / 8, selector)) return f;
    if (S == 32 && offset > 0xFFFF) return fault(VECTOR_GENERAL);
    set_reg16(cpu, ESP, uint16_t(sp16(cpu) + 2 * (S / 8) + d.imm));
    cpu.sregs[CS] = uint16_t(selector);
    cpu.eip = offset;
    return STEP_BRANCH;
}

// IRET loads IP, CS and FLAGS (IOPL and NT included, as in real mode on an 80386).
CPU_SIZED_HANDLER(iret) {
    (void)d;
    uint32_t offset, selector, flags;
    if (int f = stack_peek<S>(cpu, 0, offset)) return f;
    if (int f = stack_peek<16>(cpu, S / 8, selector)) return f;
    if (int f = stack_peek<S>(cpu, 2 * (S / 8), flags)) return f;
    if (S == 32 && offset > 0xFFFF) return fault(VECTOR_GENERAL);
    // Releases three slots, 6 or 12 bytes, once all three reads have succeeded.
    set_reg16(cpu, ESP, uint16_t(sp16(cpu) + 3 * (S / 8)));
    cpu.sregs[CS] = uint16_t(selector);
    cpu.eip = offset;
    // Replaces the whole register: bits 1, 3, 5, 15 and everything above are dropped, then bit 1
    // is set. A popped FFFFh becomes 7FD7h and 0 becomes 2.
    cpu.eflags = (flags & 0x7FD5) | 2;
    return STEP_BRANCH;
}

// E0 loopne, E1 loope, E2 loop: CX counts (16-bit addressing).
CPU_HANDLER(loop) {
    // The count drops before it is tested, so CX = 0 wraps to FFFFh and the loop is taken.
    uint16_t cx = uint16_t(reg16(cpu, ECX) - 1);
    bool taken = cx != 0;
    if (d.opcode == 0xE0) taken = taken && !flag(cpu, FLAG_ZF);
    if (d.opcode == 0xE1) taken = taken && flag(cpu, FLAG_ZF);
    bool opsize32 = d.flags & DECODED_OPSIZE;
    uint32_t target = opsize32 ? cpu.eip + d.imm : (cpu.eip + d.imm) & 0xFFFF;
    // Only a taken branch can fault, and it does so before CX is written, so a restarted
    // instruction does not count twice.
    if (taken && opsize32 && target > 0xFFFF) return fault(VECTOR_GENERAL);
    set_reg16(cpu, ECX, cx);
    if (!taken) return STEP_OK;
    cpu.eip = target;
    return STEP_BRANCH;
}

CPU_HANDLER(jcxz) {
    // Tests only the low 16 bits of ECX and leaves the count unchanged.
    if (reg16(cpu, ECX) != 0) return STEP_OK;
    bool opsize32 = d.flags & DECODED_OPSIZE;
    return jump_near(cpu, opsize32 ? cpu.eip + d.imm : (cpu.eip + d.imm) & 0xFFFF, opsize32);
}

// Software interrupts are traps: the frame holds the next instruction's IP.
CPU_HANDLER(int3) {
    (void)d;
    dispatch_interrupt(cpu, 3, ip16(cpu));
    return STEP_BRANCH;
}

CPU_HANDLER(int_i) {
    // The cast keeps the low byte, so the vector stays within 0 to 255 even if the immediate was
    // sign-extended.
    dispatch_interrupt(cpu, uint8_t(d.imm), ip16(cpu));
    return STEP_BRANCH;
}

CPU_HANDLER(into) {
    (void)d;
    if (!flag(cpu, FLAG_OF)) return STEP_OK;
    dispatch_interrupt(cpu, 4, ip16(cpu));
    return STEP_BRANCH;
}

// BOUND: a signed index outside [lower, upper] raises exception 5 as a fault.
CPU_SIZED_HANDLER(bound) {
    if (!(d.flags & DECODED_MEMORY)) return STEP_UNSUPPORTED;
    uint16_t at = effective_offset(cpu, d);
    int32_t lower, upper, index;
    if constexpr (S == 16) {
        uint16_t lo, hi;
        if (int f = read_checked16(cpu, d.segment, at, lo)) return f;
        if (int f = read_checked16(cpu, d.segment, uint16_t(at + 2), hi)) return f;
        // The casts through int16_t make FFFFh count as -1, so bounds FFFFh and 5 accept an index
        // of 0.
        lower = int16_t(lo);
        upper = int16_t(hi);
        index = int16_t(reg16(cpu, GeneralRegister(d.reg)));
    } else {
        uint32_t lo, hi;
        if (int f = read_checked32(cpu, d.segment, at, lo)) return f;
        if (int f = read_checked32(cpu, d.segment, uint16_t(at + 4), hi)) return f;
        lower = int32_t(lo);
        upper = int32_t(hi);
        index = int32_t(cpu.regs[d.reg]);
    }
    // Both bounds are inclusive; if lower exceeds upper, every index faults.
    if (index < lower || index > upper) return fault(VECTOR_BOUND);
    return STEP_OK;
}

// The header only declares these templates, so the two sizes other files link against must be
// instantiated here.
CPU_INSTANTIATE_16_32(jmp_rel);
CPU_INSTANTIATE_16_32(jmp_far);
CPU_INSTANTIATE_16_32(jmp_e);
CPU_INSTANTIATE_16_32(jmp_far_m);
CPU_INSTANTIATE_16_32(call_rel);
CPU_INSTANTIATE_16_32(call_e);
CPU_INSTANTIATE_16_32(call_far_i);
CPU_INSTANTIATE_16_32(call_far_m);
CPU_INSTANTIATE_16_32(ret_near);
CPU_INSTANTIATE_16_32(ret_far);
CPU_INSTANTIATE_16_32(iret);
CPU_INSTANTIATE_16_32(bound);
