// Handlers of the moves, exchanges, stack operations, flag instructions,
// port transfers and the native-handler stubs.
#include <cstdio>

#include "cpu_handlers.h"
#include "run_control.h"
#include "ports.h"

// Carries out one decoded instruction per call: a handler takes the CPU state and the decoder's
// fields, changes registers, memory or ports, and returns a step code. A nonzero result from an
// operand, limit or stack check is handed straight back as the handler's own result. Instructions
// with several parts make these checks first and use the unchecked pushes and pops afterwards, so
// a fault leaves no half-done work. Halts, stub calls and interrupt shadows are only reported
// here; the caller acts on them.
CPU_SIZED_HANDLER(mov_e_g) {
    Operand op;
    if (int f = resolve<S>(cpu, d, op)) return f;
    write_operand<S>(cpu, op, get_reg<S>(cpu, d.reg));
    return STEP_OK;
}

CPU_SIZED_HANDLER(mov_g_e) {
    Operand op;
    if (int f = resolve<S>(cpu, d, op)) return f;
    set_reg<S>(cpu, d.reg, read_operand<S>(cpu, op));
    return STEP_OK;
}

// The image stores: C6 45/85 (byte), C7 85 (word), 66 C7 45/85 (doubleword).
CPU_SIZED_HANDLER(mov_e_i) {
    // The register form takes its destination from rm, because the reg field has already selected
    // the group member in the decoder.
    if (!(d.flags & DECODED_MEMORY)) {
        set_reg<S>(cpu, d.rm, d.imm);
        return STEP_OK;
    }
    uint16_t offset = effective_offset(cpu, d);
    // A byte at a 16-bit offset cannot cross the segment's end, so only wider stores are checked:
    // a word at FFFF would need a byte at 10000.
    if constexpr (S != 8) {
        if (int f = limit_fault(d.segment, offset, S / 8)) return f;
    }
    mem_write<S>(segment_base(cpu, d.segment) + offset, d.imm);
    return STEP_OK;
}

CPU_SIZED_HANDLER(mov_r_i) {
    set_reg<S>(cpu, d.reg, d.imm);
    return STEP_OK;
}

// The instruction has no ModR/M byte; disp holds the whole offset, so no base or index is added.
CPU_SIZED_HANDLER(mov_acc_m) {
    if constexpr (S != 8) {
        if (int f = limit_fault(d.segment, d.disp, S / 8)) return f;
    }
    set_reg<S>(cpu, EAX, mem_read<S>(segment_base(cpu, d.segment) + d.disp));
    return STEP_OK;
}

CPU_SIZED_HANDLER(mov_m_acc) {
    if constexpr (S != 8) {
        if (int f = limit_fault(d.segment, d.disp, S / 8)) return f;
    }
    mem_write<S>(segment_base(cpu, d.segment) + d.disp, get_reg<S>(cpu, EAX));
    return STEP_OK;
}

// MOV Ev,Sreg: a memory operand is always a word; a register takes the
// selector zero-extended with 66h.
CPU_SIZED_HANDLER(mov_e_sreg) {
    // The three-bit reg field can also hold 6 and 7, which name no segment register and would
    // index past GS.
    if (d.reg > GS) return STEP_UNSUPPORTED;
    Operand op;
    // Resolved as a word even with 66h, so a store at FFFE passes the limit check where a
    // doubleword would not fit.
    if (int f = resolve<16>(cpu, d, op)) return f;
    uint16_t selector = cpu.sregs[d.reg];
    if (op.is_memory) write_operand<16>(cpu, op, selector);
    else set_reg<S>(cpu, d.rm, selector);
    return STEP_OK;
}

CPU_HANDLER(mov_sreg_e) {
    if (d.reg > GS || d.reg == CS) return STEP_UNSUPPORTED;
    Operand op;
    if (int f = resolve<16>(cpu, d, op)) return f;
    cpu.sregs[d.reg] = uint16_t(read_operand<16>(cpu, op));
    // Loading SS holds interrupts off for one more instruction, so that the program can load SP
    // before anything uses the new stack.
    return d.reg == SS ? STEP_SHADOW : STEP_OK;
}

CPU_SIZED_HANDLER(lea_g_m) {
    if (!(d.flags & DECODED_MEMORY)) return STEP_UNSUPPORTED;
    // Only the offset is computed. Memory is not read, so neither the segment nor its limit
    // matters.
    set_reg<S>(cpu, d.reg, effective_offset(cpu, d));
    return STEP_OK;
}

// LES LDS LSS LFS LGS: offset, then the selector. Each part is checked on
// its own; the selector's offset wraps within the segment.
CPU_SIZED_HANDLER(load_far_ptr) {
    if (!(d.flags & DECODED_MEMORY)) return STEP_UNSUPPORTED;
    uint16_t offset = effective_offset(cpu, d);
    uint32_t pointer_offset;
    uint16_t selector;
    if constexpr (S == 16) {
        uint16_t low;
        if (int f = read_checked16(cpu, d.segment, offset, low)) return f;
        pointer_offset = low;
    } else {
        if (int f = read_checked32(cpu, d.segment, offset, pointer_offset)) return f;
    }
    // With 16-bit operands and offset FFFE, the low word comes from FFFE and the selector from
    // 0000.
    if (int f = read_checked16(cpu, d.segment, uint16_t(offset + S / 8), selector)) return f;
    uint8_t target = d.opcode == 0xC4 ? ES : d.opcode == 0xC5 ? DS : d.opcode == 0xB2 ? SS : d.opcode == 0xB4 ? FS : GS;
    // Both registers change only after both reads have succeeded; a fault on the selector leaves
    // the old pointer whole.
    set_reg<S>(cpu, d.reg, pointer_offset);
    cpu.sregs[target] = selector;
    return target == SS ? STEP_SHADOW : STEP_OK;
}

CPU_SIZED_HANDLER(xchg_e_g) {
    Operand op;
    if (int f = resolve<S>(cpu, d, op)) return f;
    // The old value must be held here, since the next write overwrites it.
    uint32_t v = read_operand<S>(cpu, op);
    write_operand<S>(cpu, op, get_reg<S>(cpu, d.reg));
    set_reg<S>(cpu, d.reg, v);
    return STEP_OK;
}

CPU_SIZED_HANDLER(xchg_acc_r) {
    uint32_t v = get_reg<S>(cpu, d.reg);
    set_reg<S>(cpu, d.reg, get_reg<S>(cpu, EAX));
    set_reg<S>(cpu, EAX, v);
    return STEP_OK;
}

CPU_HANDLER(xlat) {
    // AL is added unsigned and the sum wraps within the segment: BX FFF0 with AL 20h reads offset
    // 0010.
    uint16_t offset = uint16_t(reg16(cpu, EBX) + reg8(cpu, AL));
    set_reg8(cpu, AL, mem_read8(segment_base(cpu, d.segment) + offset));
    return STEP_OK;
}

constexpr uint32_t LAHF_FLAGS = FLAG_SF | FLAG_ZF | FLAG_AF | FLAG_PF | FLAG_CF;

CPU_HANDLER(lahf) {
    (void)d;
    // Bit 1 of FLAGS always reads as 1, hence the 2; the mask leaves bits 3 and 5 zero.
    set_reg8(cpu, AH, uint8_t((cpu.eflags & LAHF_FLAGS) | 2));
    return STEP_OK;
}

CPU_HANDLER(sahf) {
    (void)d;
    // OF lies outside the low byte and keeps its value, as do the control flags.
    cpu.eflags = (cpu.eflags & ~LAHF_FLAGS) | (reg8(cpu, AH) & LAHF_FLAGS);
    return STEP_OK;
}

// PUSH SP pushes the value SP had before the push.
CPU_SIZED_HANDLER(push_r) { return push<S>(cpu, get_reg<S>(cpu, d.reg)); }

// POP SP leaves the popped value in SP.
CPU_SIZED_HANDLER(pop_r) {
    uint32_t v;
    if (int f = pop<S>(cpu, v)) return f;
    set_reg<S>(cpu, d.reg, v);
    return STEP_OK;
}

// Opcode bits 3-5 hold the segment number, in the two-byte forms too: 1E gives 3 (DS), A0 gives 4
// (FS).
CPU_SIZED_HANDLER(push_sreg) { return push<S>(cpu, cpu.sregs[(d.opcode >> 3) & 7]); }

CPU_SIZED_HANDLER(pop_sreg) {
    uint8_t seg = (d.opcode >> 3) & 7;
    uint32_t v;
    if (int f = pop<S>(cpu, v)) return f;
    cpu.sregs[seg] = uint16_t(v);
    return seg == SS ? STEP_SHADOW : STEP_OK;
}

CPU_SIZED_HANDLER(push_i) { return push<S>(cpu, d.imm & size_mask<S>()); }

CPU_SIZED_HANDLER(push_e) {
    Operand op;
    if (int f = resolve<S>(cpu, d, op)) return f;
    return push<S>(cpu, read_operand<S>(cpu, op));
}

// POP Ev: both the stack and the destination are checked before anything changes.
CPU_SIZED_HANDLER(pop_e) {
    if (int f = pop_fault(cpu, 1, S / 8)) return f;
    Operand op;
    if (int f = resolve<S>(cpu, d, op)) return f;
    // The pop is evaluated as an argument, so SP has already moved when the write happens; with SP
    // as the destination, the popped value stays.
    write_operand<S>(cpu, op, pop_unchecked<S>(cpu));
    return STEP_OK;
}

CPU_SIZED_HANDLER(pusha) {
    (void)d;
    if (int f = push_fault(cpu, 8, S / 8)) return f;
    // SP is saved before the first push, because its slot must hold the value from before the
    // instruction.
    uint32_t sp = get_reg<S>(cpu, ESP);
    for (uint8_t r = EAX; r <= EDI; ++r) push_unchecked<S>(cpu, r == ESP ? sp : get_reg<S>(cpu, r));
    return STEP_OK;
}

CPU_SIZED_HANDLER(popa) {
    (void)d;
    if (int f = pop_fault(cpu, 8, S / 8)) return f;
    // The counter is signed so that it can pass below EAX, which is 0, and end the loop.
    for (int r = EDI; r >= EAX; --r) {
        uint32_t v = pop_unchecked<S>(cpu);
        // The slot for SP is popped but discarded; loading it would move the stack under the
        // remaining pops.
        if (r != ESP) set_reg<S>(cpu, uint8_t(r), v);
    }
    return STEP_OK;
}

// FLAGS bits the real-mode POPF and IRET load: all of 0-14 but the fixed ones.
constexpr uint32_t LOADABLE_FLAGS = 0x7FD5;

CPU_SIZED_HANDLER(pushf) {
    (void)d;
    // With 66h the upper word is pushed as zero.
    return push<S>(cpu, cpu.eflags & size_mask<S>() & 0x0000FFFF);
}

CPU_SIZED_HANDLER(popf) {
    (void)d;
    uint32_t v;
    if (int f = pop<S>(cpu, v)) return f;
    // Bits 3, 5 and 15 keep their present values, bit 1 is forced on and the upper half is
    // cleared. Popping FFFF with those three bits clear gives 7FD7.
    cpu.eflags = (cpu.eflags & ~(LOADABLE_FLAGS | 0xFFFF0000u)) | (v & LOADABLE_FLAGS) | 2;
    return STEP_OK;
}

// Builds a stack frame: the old BP, then level-1 frame pointers copied from the enclosing frame,
// then the new frame pointer, then room for locals. With 16-bit operands, SP 0200, size 10h and
// level 3, BP is saved at 01FE, copies go to 01FC and 01FA, the frame pointer 01FE goes to 01F8,
// and SP ends at 01E8.
CPU_SIZED_HANDLER(enter) {
    const uint16_t frame_size = uint16_t(d.imm);
    const int level = d.imm2 & 31;
    // Level 0 pushes only BP; a level n above 0 pushes n+1 values: BP, n-1 copies and the new
    // frame pointer.
    if (int f = push_fault(cpu, 1 + level, S / 8)) return f;
    uint16_t bp = reg16(cpu, EBP);
    for (int i = 1; i < level; ++i) {
        // Checks beforehand the slots the copying loop will read: for level 3 and BP 0100, the
        // words at 00FE and 00FC.
        if (int f = limit_fault(SS, uint16_t(bp - i * (S / 8)), S / 8)) return f;
    }
    push_unchecked<S>(cpu, get_reg<S>(cpu, EBP));
    // Taken after BP is pushed, so the new BP points at the saved one, where LEAVE expects it.
    uint32_t frame = get_reg<S>(cpu, ESP);
    for (int i = 1; i < level; ++i) {
        bp = uint16_t(bp - S / 8);
        push_unchecked<S>(cpu, mem_read<S>(stack_linear(cpu, bp)));
    }
    if (level > 0) push_unchecked<S>(cpu, frame);
    set_reg<S>(cpu, EBP, frame);
    set_reg16(cpu, ESP, uint16_t(sp16(cpu) - frame_size));
    return STEP_OK;
}

// LEAVE with BP at the segment's end faults before SP changes.
CPU_SIZED_HANDLER(leave) {
    (void)d;
    uint16_t bp = reg16(cpu, EBP);
    if (int f = limit_fault(SS, bp, S / 8)) return f;
    set_reg16(cpu, ESP, bp);
    // The limit check on BP covers this pop, since SP now equals BP.
    set_reg<S>(cpu, EBP, pop_unchecked<S>(cpu));
    return STEP_OK;
}

namespace {
template <int S> uint32_t port_in(uint16_t port) {
    if constexpr (S == 8) return port_in8(port);
    else if constexpr (S == 16) return port_in16(port);
    else return port_in16(port) | (uint32_t(port_in16(uint16_t(port + 2))) << 16);
}
template <int S> void port_out(uint16_t port, uint32_t v) {
    if constexpr (S == 8) {
        port_out8(port, uint8_t(v));
    } else if constexpr (S == 16) {
        port_out16(port, uint16_t(v));
    } else {
        // A doubleword goes out as two word transfers, low half first; the second port number
        // wraps at 16 bits.
        port_out16(port, uint16_t(v));
        port_out16(uint16_t(port + 2), uint16_t(v >> 16));
    }
}
// A device may stop the machine; the run then ends after this instruction.
int after_port_transfer() { return machine_stop_requested() ? STEP_STOPPED : STEP_OK; }
}  // namespace

CPU_SIZED_HANDLER(in_acc_i) {
    // The immediate form reaches only ports 0-255. EAX is loaded before the stop request is
    // tested, so a stopping device still delivers its value.
    set_reg<S>(cpu, EAX, port_in<S>(uint8_t(d.imm)));
    return after_port_transfer();
}
CPU_SIZED_HANDLER(out_i_acc) {
    port_out<S>(uint8_t(d.imm), get_reg<S>(cpu, EAX));
    return after_port_transfer();
}
CPU_SIZED_HANDLER(in_acc_dx) {
    (void)d;
    set_reg<S>(cpu, EAX, port_in<S>(reg16(cpu, EDX)));
    return after_port_transfer();
}
CPU_SIZED_HANDLER(out_dx_acc) {
    (void)d;
    port_out<S>(reg16(cpu, EDX), get_reg<S>(cpu, EAX));
    return after_port_transfer();
}

CPU_HANDLER(flag_op) {
    switch (d.opcode) {
        case 0xF5: cpu.eflags ^= FLAG_CF; break;
        case 0xF8: cpu.eflags &= ~FLAG_CF; break;
        case 0xF9: cpu.eflags |= FLAG_CF; break;
        case 0xFA: cpu.eflags &= ~FLAG_IF; break;
        case 0xFB: {
            // Only a change from disabled to enabled opens a shadow, so repeated STIs cannot keep
            // putting interrupts off.
            bool was_enabled = cpu.eflags & FLAG_IF;
            cpu.eflags |= FLAG_IF;
            return was_enabled ? STEP_OK : STEP_SHADOW;  // interrupts from after the next instruction
        }
        case 0xFC: cpu.eflags &= ~FLAG_DF; break;
        // The decoder sends only F5 and F8-FD here, which leaves FD (STD) for the default.
        default: cpu.eflags |= FLAG_DF; break;
    }
    return STEP_OK;
}

CPU_HANDLER(nop) {
    (void)cpu;
    (void)d;
    return STEP_OK;
}

CPU_HANDLER(hlt) {
    (void)cpu;
    (void)d;
    return STEP_HALT;
}

// The decoder selects this handler only for stubs in the BIOS ROM; the
// index is the immediate word.
// The run loop calls the handler, which may wait and charge the wait to the budget.
CPU_HANDLER(native_stub) {
    (void)cpu;
    // The index stays in the decoded immediate, where the caller can find it; one index is set
    // apart to report a stop.
    return d.imm == STOP_STUB_INDEX ? STEP_STOP_STUB : STEP_NATIVE;
}

CPU_HANDLER(unsupported) {
    (void)cpu;
    (void)d;
    // The decoder puts this handler wherever its tables have none, so a decoded instruction can be
    // called without a null test.
    return STEP_UNSUPPORTED;
}

// The template bodies live in this file while the decoder's tables take their addresses, so a size
// used there must be instantiated here or linking fails.
CPU_INSTANTIATE_8_16_32(mov_e_g);
CPU_INSTANTIATE_8_16_32(mov_g_e);
CPU_INSTANTIATE_8_16_32(mov_e_i);
CPU_INSTANTIATE_8_16_32(mov_r_i);
CPU_INSTANTIATE_8_16_32(mov_acc_m);
CPU_INSTANTIATE_8_16_32(mov_m_acc);
// These have no byte form in the opcode tables, so only the 16- and 32-bit versions are made.
CPU_INSTANTIATE_16_32(mov_e_sreg);
CPU_INSTANTIATE_16_32(lea_g_m);
CPU_INSTANTIATE_16_32(load_far_ptr);
CPU_INSTANTIATE_8_16_32(xchg_e_g);
CPU_INSTANTIATE_16_32(xchg_acc_r);
CPU_INSTANTIATE_16_32(push_r);
CPU_INSTANTIATE_16_32(pop_r);
CPU_INSTANTIATE_16_32(push_sreg);
CPU_INSTANTIATE_16_32(pop_sreg);
CPU_INSTANTIATE_16_32(push_i);
CPU_INSTANTIATE_16_32(push_e);
CPU_INSTANTIATE_16_32(pop_e);
CPU_INSTANTIATE_16_32(pusha);
CPU_INSTANTIATE_16_32(popa);
CPU_INSTANTIATE_16_32(pushf);
CPU_INSTANTIATE_16_32(popf);
CPU_INSTANTIATE_16_32(enter);
CPU_INSTANTIATE_16_32(leave);
CPU_INSTANTIATE_8_16_32(in_acc_i);
CPU_INSTANTIATE_8_16_32(out_i_acc);
CPU_INSTANTIATE_8_16_32(in_acc_dx);
CPU_INSTANTIATE_8_16_32(out_dx_acc);
