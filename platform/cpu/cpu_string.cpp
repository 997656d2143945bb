// String instructions: one element per iteration, SI and DI stepping by the
// element size in the direction DF gives, CX counting under a repeat
// prefix. The source (DS:SI) takes segment overrides; ES:DI never does. An
// element that faults leaves the completed iterations in place and the
// instruction restartable.
#include "cpu_alu.h"
#include "cpu_handlers.h"
#include "run_control.h"
#include "ports.h"

namespace {

// Which test ends a repeated instruction: CX alone, or CX together with the ZF that each
// comparison leaves.
enum class Repeat { none, while_cx, while_equal, while_unequal };

// For instructions that do not compare, either prefix just counts CX. Only cmps and scas tell the
// two apart, and there DECODED_REP wins if both flags are set.
Repeat repeat_kind(const Decoded& d, bool compares) {
    if (!(d.flags & (DECODED_REP | DECODED_REPNE))) return Repeat::none;
    if (!compares) return Repeat::while_cx;
    return (d.flags & DECODED_REP) ? Repeat::while_equal : Repeat::while_unequal;
}

// Signed byte distance to the next element: a dword gives 4, or -4 with DF set.
template <int S> int16_t step(const CpuState& cpu) { return flag(cpu, FLAG_DF) ? -(S / 8) : (S / 8); }

// Runs `element` (which returns a step result) as the prefix says. Every
// iteration is charged to the budget as one instruction's time.
template <typename Element> int run_string(CpuState& cpu, Repeat repeat, Element element) {
    // Without a prefix CX is neither read nor changed, and no extra time is charged.
    if (repeat == Repeat::none) return element();
    uint32_t iterations = 0;
    int result = STEP_OK;
    // CX is tested before the first element, so a count of 0 touches no memory and leaves the
    // flags as they were.
    while (reg16(cpu, ECX) != 0) {
        // A failing element leaves before CX is decremented, so CX still counts it when the
        // instruction is restarted. This relies on each element making its address checks before
        // it changes anything.
        if (int f = element()) {
            result = f;
            break;
        }
        ++iterations;
        set_reg16(cpu, ECX, uint16_t(reg16(cpu, ECX) - 1));
        // ZF is tested after CX and the pointers have moved, so they already lie past the element
        // that ended the comparison.
        if (repeat == Repeat::while_equal && !flag(cpu, FLAG_ZF)) break;
        if (repeat == Repeat::while_unequal && flag(cpu, FLAG_ZF)) break;
    }
    if (iterations == 0) return result;
    // The run loop takes this off its budget on top of the one it counts for the instruction:
    // three iterations lower the remaining budget by four. A fault keeps its own code below, since
    // the loop collects the charge on that path too.
    charged_time += iterations;
    return result == STEP_OK ? int(STEP_CHARGED) : result;
}

bool completed(int step) { return step == STEP_OK || step == STEP_CHARGED; }

template <int S> int source_address(const CpuState& cpu, const Decoded& d, uint32_t& linear) {
    uint16_t si = reg16(cpu, ESI);
    // A byte fits at every 16-bit offset; a wider element can straddle the segment's end, as a
    // word at FFFFh does.
    if constexpr (S != 8) {
        if (int f = limit_fault(d.segment, si, S / 8)) return f;
    }
    linear = segment_base(cpu, d.segment) + si;
    return STEP_OK;
}

template <int S> int destination_address(const CpuState& cpu, uint32_t& linear) {
    uint16_t di = reg16(cpu, EDI);
    if constexpr (S != 8) {
        if (int f = limit_fault(ES, di, S / 8)) return f;
    }
    linear = segment_base(cpu, ES) + di;
    return STEP_OK;
}

// The sum wraps within 16 bits: SI = 0 stepped by -2 becomes FFFEh.
void advance(CpuState& cpu, GeneralRegister r, int16_t by) { set_reg16(cpu, r, uint16_t(reg16(cpu, r) + by)); }

}  // namespace

CPU_SIZED_HANDLER(movs) {
    return run_string(cpu, repeat_kind(d, false), [&] {
        uint32_t from, to;
        // Both addresses are checked before the copy, so a fault on either side leaves memory, SI
        // and DI unchanged for this element.
        if (int f = source_address<S>(cpu, d, from)) return f;
        if (int f = destination_address<S>(cpu, to)) return f;
        mem_write<S>(to, mem_read<S>(from));
        advance(cpu, ESI, step<S>(cpu));
        advance(cpu, EDI, step<S>(cpu));
        return int(STEP_OK);
    });
}

CPU_SIZED_HANDLER(cmps) {
    return run_string(cpu, repeat_kind(d, true), [&] {
        uint32_t from, to;
        if (int f = source_address<S>(cpu, d, from)) return f;
        if (int f = destination_address<S>(cpu, to)) return f;
        // Source minus destination, kept only as flags; a repeat prefix then reads ZF from it.
        sub_with_flags<S>(cpu, mem_read<S>(from), mem_read<S>(to), 0);
        advance(cpu, ESI, step<S>(cpu));
        advance(cpu, EDI, step<S>(cpu));
        return int(STEP_OK);
    });
}

CPU_SIZED_HANDLER(stos) {
    return run_string(cpu, repeat_kind(d, false), [&] {
        uint32_t to;
        if (int f = destination_address<S>(cpu, to)) return f;
        mem_write<S>(to, get_reg<S>(cpu, EAX));
        advance(cpu, EDI, step<S>(cpu));
        return int(STEP_OK);
    });
}

CPU_SIZED_HANDLER(lods) {
    return run_string(cpu, repeat_kind(d, false), [&] {
        uint32_t from;
        if (int f = source_address<S>(cpu, d, from)) return f;
        // Under a repeat prefix each element overwrites the last, so the accumulator ends with the
        // final one.
        set_reg<S>(cpu, EAX, mem_read<S>(from));
        advance(cpu, ESI, step<S>(cpu));
        return int(STEP_OK);
    });
}

CPU_SIZED_HANDLER(scas) {
    return run_string(cpu, repeat_kind(d, true), [&] {
        uint32_t to;
        if (int f = destination_address<S>(cpu, to)) return f;
        // The accumulator is the left operand, so carry means it is below the memory element.
        sub_with_flags<S>(cpu, get_reg<S>(cpu, EAX), mem_read<S>(to), 0);
        advance(cpu, EDI, step<S>(cpu));
        return int(STEP_OK);
    });
}

namespace {
template <int S> uint32_t string_port_in(uint16_t port) {
    if constexpr (S == 8) return port_in8(port);
    else if constexpr (S == 16) return port_in16(port);
    else return port_in16(port) | (uint32_t(port_in16(uint16_t(port + 2))) << 16);
}
// A dword goes out as two words, low first: 12345678h to port 300h writes 5678h there, then 1234h
// to 302h.
template <int S> void string_port_out(uint16_t port, uint32_t v) {
    if constexpr (S == 8) {
        port_out8(port, uint8_t(v));
    } else {
        port_out16(port, uint16_t(v));
        if constexpr (S == 32) port_out16(uint16_t(port + 2), uint16_t(v >> 16));
    }
}
}  // namespace

CPU_SIZED_HANDLER(ins) {
    int r = run_string(cpu, repeat_kind(d, false), [&] {
        uint32_t to;
        // The address check comes before the port read, because a device may change state when
        // read and the value would be lost to a fault.
        if (int f = destination_address<S>(cpu, to)) return f;
        mem_write<S>(to, string_port_in<S>(reg16(cpu, EDX)));
        advance(cpu, EDI, step<S>(cpu));
        return int(STEP_OK);
    });
    // A stop request is looked at only once the whole instruction, repeats included, has
    // completed; a fault passes through unchanged so that the run loop still delivers it.
    if (completed(r) && machine_stop_requested()) return STEP_STOPPED;
    return r;
}

CPU_SIZED_HANDLER(outs) {
    int r = run_string(cpu, repeat_kind(d, false), [&] {
        uint32_t from;
        // The memory operand is checked first, so a faulting element sends nothing to the port.
        if (int f = source_address<S>(cpu, d, from)) return f;
        string_port_out<S>(reg16(cpu, EDX), mem_read<S>(from));
        advance(cpu, ESI, step<S>(cpu));
        return int(STEP_OK);
    });
    if (completed(r) && machine_stop_requested()) return STEP_STOPPED;
    return r;
}

CPU_INSTANTIATE_8_16_32(movs);
CPU_INSTANTIATE_8_16_32(cmps);
CPU_INSTANTIATE_8_16_32(stos);
CPU_INSTANTIATE_8_16_32(lods);
CPU_INSTANTIATE_8_16_32(scas);
CPU_INSTANTIATE_8_16_32(ins);
CPU_INSTANTIATE_8_16_32(outs);
