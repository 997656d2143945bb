// Arithmetic and logic with the flags as the 80386 sets them, for operand
// sizes of 8, 16 and 32 bits.
#pragma once
#include <cstdint>

#include "cpu_internal.h"

// The order is the processor's encoding: handlers pass opcode bits 3-5 or the reg field to alu as
// this number, so the values must not be rearranged.
enum AluOp : uint8_t { ALU_ADD, ALU_OR, ALU_ADC, ALU_SBB, ALU_AND, ALU_SUB, ALU_XOR, ALU_CMP };

// Expects a and b without bits above S, and a carry of 0 or 1.
template <int S> inline uint32_t add_with_flags(CpuState& cpu, uint32_t a, uint32_t b, uint32_t carry) {
    uint64_t wide = uint64_t(a) + b + carry;
    uint32_t r = uint32_t(wide) & size_mask<S>();
    uint32_t f = szp_flags<S>(r);
    // The sum is kept in 64 bits so that bit S, the carry out, exists for S = 32 as well.
    if ((wide >> S) & 1) f |= FLAG_CF;
    // a ^ b ^ r leaves the carries into each bit; bit 4 is the one out of the low digit, as in 0Fh
    // + 01h = 10h.
    if ((a ^ b ^ r) & 0x10) f |= FLAG_AF;
    // Signed overflow: both operands differ in sign from the result, as in 7Fh + 01h = 80h.
    if (((a ^ r) & (b ^ r)) & sign_bit<S>()) f |= FLAG_OF;
    set_arith_flags(cpu, f);
    return r;
}

template <int S> inline uint32_t sub_with_flags(CpuState& cpu, uint32_t a, uint32_t b, uint32_t borrow) {
    uint32_t r = uint32_t(uint64_t(a) - b - borrow) & size_mask<S>();
    uint32_t f = szp_flags<S>(r);
    // Compared in 64 bits because b + borrow may not fit 32: FFFFFFFFh + 1 must count as larger
    // than a, not as 0.
    if (uint64_t(a) < uint64_t(b) + borrow) f |= FLAG_CF;
    if ((a ^ b ^ r) & 0x10) f |= FLAG_AF;
    // Overflow needs operands of different sign and a result whose sign is not a's: 80h - 01h =
    // 7Fh.
    if (((a ^ b) & (a ^ r)) & sign_bit<S>()) f |= FLAG_OF;
    set_arith_flags(cpu, f);
    return r;
}

template <int S> inline uint32_t logic_flags(CpuState& cpu, uint32_t r) {
    // Callers may pass bits above S; they are cut here before the flags are formed.
    r &= size_mask<S>();
    set_arith_flags(cpu, szp_flags<S>(r));
    return r;
}

// The eight operations of the 00-3F block and of group 80-83.
template <int S> inline uint32_t alu(CpuState& cpu, int op, uint32_t a, uint32_t b) {
    switch (op & 7) {
        case ALU_ADD: return add_with_flags<S>(cpu, a, b, 0);
        case ALU_OR: return logic_flags<S>(cpu, a | b);
        // CF is bit 0 of the flags, so the masked value is already the 0 or 1 to add.
        case ALU_ADC: return add_with_flags<S>(cpu, a, b, cpu.eflags & FLAG_CF);
        case ALU_SBB: return sub_with_flags<S>(cpu, a, b, cpu.eflags & FLAG_CF);
        case ALU_AND: return logic_flags<S>(cpu, a & b);
        case ALU_SUB:
        // CMP returns the difference as SUB does; the caller has to discard it.
        case ALU_CMP: return sub_with_flags<S>(cpu, a, b, 0);
        default: return logic_flags<S>(cpu, a ^ b);
    }
}

// INC and DEC leave CF alone.
template <int S> inline uint32_t inc_dec(CpuState& cpu, uint32_t a, bool dec) {
    // Saved first because the add or subtract below overwrites CF.
    uint32_t cf = cpu.eflags & FLAG_CF;
    uint32_t r = dec ? sub_with_flags<S>(cpu, a, 1, 0) : add_with_flags<S>(cpu, a, 1, 0);
    cpu.eflags = (cpu.eflags & ~FLAG_CF) | cf;
    return r;
}

// Shifts and rotates (group C0/C1/D0-D3, reg field `op`); the count is
// masked to 5 bits, a count of 0 changes nothing, and the flags are those
// of the last one-bit step. Reg 6 shifts left as reg 4 does.
template <int S> inline uint32_t shift(CpuState& cpu, int op, uint32_t v, uint32_t count) {
    count &= 31;
    if (count == 0) return v;
    const uint32_t mask = size_mask<S>();
    const uint32_t msb = sign_bit<S>();
    v &= mask;
    uint32_t f = cpu.eflags;
    uint32_t r = v;
    bool cf = f & FLAG_CF;
    switch (op & 7) {
        case 0: {  // rol
            // A byte rotated by 8 has n = 0 and keeps its value, but CF and OF are still set from
            // it.
            uint32_t n = count % S;
            r = n ? ((v << n) | (v >> (S - n))) & mask : v;
            // The last bit rotated out at the top has come in at bit 0: 81h becomes 03h with CF
            // set.
            cf = r & 1;
            f = (f & ~(FLAG_CF | FLAG_OF)) | (cf ? uint32_t(FLAG_CF) : 0u) | ((bool(r & msb) != cf) ? uint32_t(FLAG_OF) : 0u);
            cpu.eflags = f;
            return r;
        }
        case 1: {  // ror
            uint32_t n = count % S;
            r = n ? ((v >> n) | (v << (S - n))) & mask : v;
            cf = r & msb;
            bool of = bool(r & msb) != bool(r & (msb >> 1));
            cpu.eflags = (f & ~(FLAG_CF | FLAG_OF)) | (cf ? uint32_t(FLAG_CF) : 0u) | (of ? uint32_t(FLAG_OF) : 0u);
            return r;
        }
        case 2: {  // rcl
            // CF is part of the ring, so the rotation goes bit by bit: 80h with CF clear gives 00h
            // and CF = 1, then 01h and CF = 0.
            for (uint32_t i = 0; i < count; ++i) {
                bool out = r & msb;
                r = ((r << 1) | (cf ? 1 : 0)) & mask;
                cf = out;
            }
            bool of = bool(r & msb) != cf;
            cpu.eflags = (f & ~(FLAG_CF | FLAG_OF)) | (cf ? uint32_t(FLAG_CF) : 0u) | (of ? uint32_t(FLAG_OF) : 0u);
            return r;
        }
        case 3: {  // rcr
            for (uint32_t i = 0; i < count; ++i) {
                bool out = r & 1;
                r = (r >> 1) | (cf ? msb : 0);
                cf = out;
            }
            bool of = bool(r & msb) != bool(r & (msb >> 1));
            cpu.eflags = (f & ~(FLAG_CF | FLAG_OF)) | (cf ? uint32_t(FLAG_CF) : 0u) | (of ? uint32_t(FLAG_OF) : 0u);
            return r;
        }
        case 5: {  // shr
            // Stops one bit short, so that bit 0 is the last one shifted out: 05h by 1 gives CF =
            // 1 and 02h.
            uint64_t before_last = uint64_t(v) >> (count - 1);
            cf = before_last & 1;
            r = uint32_t(before_last >> 1) & mask;
            // Nonzero just for a count of 1, when it is the operand's original sign bit.
            bool of = before_last & msb;
            cpu.eflags = (f & ~ARITH_FLAGS) | szp_flags<S>(r) | (cf ? uint32_t(FLAG_CF) : 0u) | (of ? uint32_t(FLAG_OF) : 0u);
            return r;
        }
        case 7: {  // sar
            // Subtracting 2^S makes the value negative in 64 bits: 80h - 100h = -128.
            int64_t sv = (v & msb) ? int64_t(v) - (int64_t(1) << S) : int64_t(v);
            // From S on, the result is all sign bits, so larger counts are cut to S.
            uint32_t n = count < S ? count : S;
            int64_t before_last = sv >> (n - 1);
            cf = before_last & 1;
            r = uint32_t(before_last >> 1) & mask;
            cpu.eflags = (f & ~ARITH_FLAGS) | szp_flags<S>(r) | (cf ? uint32_t(FLAG_CF) : 0u);
            return r;
        }
        default: {  // shl, sal
            // At most 32 + 31 bits, so nothing is lost; bit S is the last one shifted out: 81h by
            // 1 is 102h, giving 02h with CF set.
            uint64_t wide = uint64_t(v) << count;
            cf = (wide >> S) & 1;
            r = uint32_t(wide) & mask;
            bool of = bool(r & msb) != cf;
            cpu.eflags = (f & ~ARITH_FLAGS) | szp_flags<S>(r) | (cf ? uint32_t(FLAG_CF) : 0u) | (of ? uint32_t(FLAG_OF) : 0u);
            return r;
        }
    }
}
