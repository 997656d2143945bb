// Handlers of the arithmetic, logic, shift, multiply/divide and bit forms.
#include "cpu_alu.h"

#include "cpu_handlers.h"

namespace {

// Moves the operand's sign bit up to bit 31 and shifts it back arithmetically, so bits of v above
// S drop out: for S = 8, 80h becomes 80000000h and then -128.
template <int S> int32_t sign_extend(uint32_t v) {
    if constexpr (S == 32) return int32_t(v);
    else return int32_t(v << (32 - S)) >> (32 - S);
}

// Reads the ModR/M operand; on success `op` addresses it for a write back.
template <int S> int read_e(const CpuState& cpu, const Decoded& d, Operand& op, uint32_t& v) {
    // A nonzero code from resolve goes straight back to the handler, which returns it before it
    // has changed a register, a flag or memory.
    if (int f = resolve<S>(cpu, d, op)) return f;
    v = read_operand<S>(cpu, op);
    return STEP_OK;
}

}  // namespace

CPU_SIZED_HANDLER(alu_e_g) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    // Bits 3-5 of the opcode are the AluOp number: 29h >> 3 & 7 = 5, ALU_SUB.
    int operation = (d.opcode >> 3) & 7;
    uint32_t r = alu<S>(cpu, operation, v, get_reg<S>(cpu, d.reg));
    // CMP is a subtraction kept for its flags; writing the result back would destroy the operand.
    if (operation != ALU_CMP) write_operand<S>(cpu, op, r);
    return STEP_OK;
}

CPU_SIZED_HANDLER(alu_g_e) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    int operation = (d.opcode >> 3) & 7;
    // The register is the left operand here, the reverse of alu_e_g, which matters for SUB, SBB
    // and CMP.
    uint32_t r = alu<S>(cpu, operation, get_reg<S>(cpu, d.reg), v);
    if (operation != ALU_CMP) set_reg<S>(cpu, d.reg, r);
    return STEP_OK;
}

CPU_SIZED_HANDLER(alu_acc_i) {
    int operation = (d.opcode >> 3) & 7;
    // The immediate must lose its bits above S, because add_with_flags reads the carry at bit S.
    // For a byte, 1 + FFh = 100h sets CF, but 1 + FFFFFFFFh would leave bit 8 clear.
    uint32_t r = alu<S>(cpu, operation, get_reg<S>(cpu, EAX), d.imm & size_mask<S>());
    if (operation != ALU_CMP) set_reg<S>(cpu, EAX, r);
    return STEP_OK;
}

CPU_SIZED_HANDLER(alu_e_i) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    // In this group the operation comes from the reg field of ModR/M, not from the opcode.
    uint32_t r = alu<S>(cpu, d.reg, v, d.imm & size_mask<S>());
    if (d.reg != ALU_CMP) write_operand<S>(cpu, op, r);
    return STEP_OK;
}

CPU_SIZED_HANDLER(inc_dec_r) {
    // Bit 3 of the opcode separates DEC (48h-4Fh) from INC (40h-47h).
    set_reg<S>(cpu, d.reg, inc_dec<S>(cpu, get_reg<S>(cpu, d.reg), d.opcode & 8));
    return STEP_OK;
}

CPU_SIZED_HANDLER(inc_dec_e) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    write_operand<S>(cpu, op, inc_dec<S>(cpu, v, d.reg == 1));
    return STEP_OK;
}

CPU_SIZED_HANDLER(test_e_g) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    // TEST is an AND that leaves both operands as they were; the returned value is dropped.
    logic_flags<S>(cpu, v & get_reg<S>(cpu, d.reg));
    return STEP_OK;
}

CPU_SIZED_HANDLER(test_acc_i) {
    // The immediate needs no mask, since logic_flags trims the result to S bits itself.
    logic_flags<S>(cpu, get_reg<S>(cpu, EAX) & d.imm);
    return STEP_OK;
}

CPU_SIZED_HANDLER(test_e_i) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    logic_flags<S>(cpu, v & d.imm);
    return STEP_OK;
}

CPU_SIZED_HANDLER(not_e) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    // The complement also sets the bits above the operand, so they are masked off. NOT changes no
    // flags.
    write_operand<S>(cpu, op, ~v & size_mask<S>());
    return STEP_OK;
}

CPU_SIZED_HANDLER(neg_e) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    // Negation as 0 - v gives the right flags by itself: CF is set for any nonzero v, and OF for
    // the one value without a positive counterpart, 80h for a byte.
    write_operand<S>(cpu, op, sub_with_flags<S>(cpu, 0, v, 0));
    return STEP_OK;
}

// MUL and IMUL: CF = OF = the upper half is significant; SF, ZF, PF follow
// the lower half (undefined on the processor).
namespace {
template <int S> void set_product(CpuState& cpu, uint64_t product, bool significant) {
    uint32_t low = uint32_t(product) & size_mask<S>();
    uint32_t high = uint32_t(product >> S) & size_mask<S>();
    if constexpr (S == 8) {
        // The byte form has its whole product in AX: 10h * 10h gives AX = 0100h, with AH as the
        // upper half.
        set_reg16(cpu, EAX, uint16_t(product));
    } else {
        set_reg<S>(cpu, EAX, low);
        set_reg<S>(cpu, EDX, high);
    }
    set_arith_flags(cpu, szp_flags<S>(low) | (significant ? uint32_t(FLAG_CF | FLAG_OF) : 0u));
}
}  // namespace

CPU_SIZED_HANDLER(mul_e) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    uint64_t product = uint64_t(get_reg<S>(cpu, EAX)) * v;
    // An unsigned product is significant above the lower half as soon as any upper bit is set.
    set_product<S>(cpu, product, (product >> S) != 0);
    return STEP_OK;
}

CPU_SIZED_HANDLER(imul_e) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    int64_t product = int64_t(sign_extend<S>(get_reg<S>(cpu, EAX))) * sign_extend<S>(v);
    // The upper half matters when sign-extending the lower half does not restore the product. For
    // bytes, 100 * 2 = 200 = C8h reads back as -56, so CF and OF are set; -1 * 1 = FFh reads back
    // as -1, so they are not.
    set_product<S>(cpu, uint64_t(product), product != sign_extend<S>(uint32_t(product) & size_mask<S>()));
    return STEP_OK;
}

CPU_SIZED_HANDLER(div_e) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    // Must come before the division, which C++ leaves undefined for zero. The guest gets a divide
    // fault with its registers unchanged.
    if (v == 0) return fault(VECTOR_DIVIDE);
    // The dividend is twice the operand size: AX for a byte, otherwise DX:AX or EDX:EAX.
    uint64_t dividend = S == 8 ? reg16(cpu, EAX) : (uint64_t(get_reg<S>(cpu, EDX)) << S) | get_reg<S>(cpu, EAX);
    uint64_t quotient = dividend / v, remainder = dividend % v;
    // A quotient too wide for its register is a divide fault too: AX = 0200h divided by 2 is 100h,
    // which AL cannot hold.
    if (quotient > size_mask<S>()) return fault(VECTOR_DIVIDE);
    if constexpr (S == 8) {
        // Quotient in AL, remainder in AH, written together.
        set_reg16(cpu, EAX, uint16_t(quotient | (remainder << 8)));
    } else {
        set_reg<S>(cpu, EAX, uint32_t(quotient));
        set_reg<S>(cpu, EDX, uint32_t(remainder));
    }
    return STEP_OK;
}

CPU_SIZED_HANDLER(idiv_e) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    int64_t divisor = sign_extend<S>(v);
    if (divisor == 0) return fault(VECTOR_DIVIDE);
    int64_t dividend;
    if constexpr (S == 8) dividend = int16_t(reg16(cpu, EAX));
    else if constexpr (S == 16) dividend = int32_t((uint32_t(reg16(cpu, EDX)) << 16) | reg16(cpu, EAX));
    else dividend = int64_t((uint64_t(cpu.regs[EDX]) << 32) | cpu.regs[EAX]);
    // This quotient, 2^63, does not fit int64_t, so the C++ division itself would overflow. The
    // range check below would come too late.
    if (dividend == INT64_MIN && divisor == -1) return fault(VECTOR_DIVIDE);
    int64_t quotient = dividend / divisor, remainder = dividend % divisor;
    // The signed range is uneven: for a byte 127 is the largest quotient, but -128 is still
    // accepted.
    const int64_t largest = (int64_t(1) << (S - 1)) - 1;
    if (quotient > largest || quotient < -largest - 1) return fault(VECTOR_DIVIDE);
    if constexpr (S == 8) {
        // C++ division truncates toward zero and the remainder takes the dividend's sign, as IDIV
        // does: -7 / 2 gives -3 and -1, so AX = FFFDh.
        set_reg16(cpu, EAX, uint16_t((uint32_t(quotient) & 0xFF) | ((uint32_t(remainder) & 0xFF) << 8)));
    } else {
        set_reg<S>(cpu, EAX, uint32_t(quotient) & size_mask<S>());
        set_reg<S>(cpu, EDX, uint32_t(remainder) & size_mask<S>());
    }
    return STEP_OK;
}

namespace {
// Shared by the two- and three-operand IMUL: the upper half is dropped, and CF and OF tell that
// this lost something. For words, 100h * 100h stores 0 with both set.
template <int S> void imul_to_reg(CpuState& cpu, uint8_t reg, uint32_t a, uint32_t b) {
    int64_t product = int64_t(sign_extend<S>(a)) * sign_extend<S>(b);
    uint32_t low = uint32_t(product) & size_mask<S>();
    set_reg<S>(cpu, reg, low);
    set_arith_flags(cpu, szp_flags<S>(low) | (product != sign_extend<S>(low) ? uint32_t(FLAG_CF | FLAG_OF) : 0u));
}
}  // namespace

CPU_SIZED_HANDLER(imul_g_e_i) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    imul_to_reg<S>(cpu, d.reg, v, d.imm & size_mask<S>());
    return STEP_OK;
}

CPU_SIZED_HANDLER(imul_g_e) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    imul_to_reg<S>(cpu, d.reg, get_reg<S>(cpu, d.reg), v);
    return STEP_OK;
}

CPU_SIZED_HANDLER(shift_e_i) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    // A masked count of 0 skips the write back and leaves the flags alone, yet the operand was
    // resolved first, so a bad address still faults.
    if ((d.imm & 31) == 0) return STEP_OK;
    write_operand<S>(cpu, op, shift<S>(cpu, d.reg, v, d.imm));
    return STEP_OK;
}

CPU_SIZED_HANDLER(shift_e_cl) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    // CL is masked before the test, so 20h counts as 0 and 21h as 1.
    uint32_t count = reg8(cpu, CL) & 31;
    if (count == 0) return STEP_OK;
    write_operand<S>(cpu, op, shift<S>(cpu, d.reg, v, count));
    return STEP_OK;
}

// SHLD/SHRD: the register supplies the bits shifted in; CF is the last bit
// shifted out, OF as for a one-bit shift. A count above the operand size
// leaves the result undefined; here it shifts through the combined value.
CPU_SIZED_HANDLER(shift_double) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    // The odd opcodes take the count from CL, the even ones from the immediate.
    uint32_t count = ((d.opcode & 1) ? reg8(cpu, CL) : d.imm) & 31;
    if (count == 0) return STEP_OK;
    uint64_t fill = get_reg<S>(cpu, d.reg);
    bool left = d.opcode < 0xA8;
    uint64_t r;
    bool cf;
    if (left) {
        // The operand sits above the fill and the result is read from the upper half. For words,
        // 1234h with fill ABCDh and count 4 gives 234Ah; CF is bit 28 of the combined value, here
        // 1.
        uint64_t wide = (uint64_t(v) << S) | fill;
        uint64_t shifted = count <= S ? wide << count : (fill << (count - S));
        cf = count <= S ? (wide >> (2 * S - count)) & 1 : (fill >> (S - (count - S))) & 1;
        r = (shifted >> S) & size_mask<S>();
    } else {
        // To the right the fill sits above the operand: 1234h with fill ABCDh and count 4 gives
        // D123h, and CF is bit 3, here 0.
        uint64_t wide = (fill << S) | v;
        cf = (wide >> (count - 1)) & 1;
        r = (wide >> count) & size_mask<S>();
    }
    // OF reports that the sign bit differs between the old operand and the result.
    bool of = ((uint32_t(r) ^ v) & sign_bit<S>()) != 0;
    set_arith_flags(cpu, szp_flags<S>(uint32_t(r)) | (cf ? uint32_t(FLAG_CF) : 0u) | (of ? uint32_t(FLAG_OF) : 0u));
    write_operand<S>(cpu, op, uint32_t(r));
    return STEP_OK;
}

namespace {
// BT family: op 0 bt, 1 bts, 2 btr, 3 btc. A register bit offset reaches
// beyond a memory operand: the operand moves by whole words or doublewords.
template <int S> int bit_test(CpuState& cpu, const Decoded& d, int operation, uint32_t bit_offset, bool offset_from_register) {
    Operand op;
    // A register operand or an immediate offset stays within the one operand; the mask below wraps
    // the bit number.
    if (!(d.flags & DECODED_MEMORY) || !offset_from_register) {
        if (int f = resolve<S>(cpu, d, op)) return f;
    } else {
        // The register offset is signed and the shift rounds down. For words, 35 moves two units
        // (4 bytes) up to bit 3, and -1 moves one unit (2 bytes) down to bit 15.
        int32_t signed_offset = S == 16 ? int32_t(int16_t(bit_offset)) : int32_t(bit_offset);
        int32_t units = signed_offset >> (S == 16 ? 4 : 5);
        uint16_t offset = uint16_t(effective_offset(cpu, d) + units * (S / 8));
        // The moved address did not pass through resolve, so its limit is checked here, before the
        // read.
        if (int f = limit_fault(d.segment, offset, S / 8)) return f;
        op = {segment_base(cpu, d.segment) + offset, 0, true};
    }
    uint32_t v = read_operand<S>(cpu, op);
    uint32_t bit = 1u << (bit_offset & (S - 1));
    // CF receives the bit as it was before the change below; the other flags stay.
    cpu.eflags = (cpu.eflags & ~FLAG_CF) | ((v & bit) ? uint32_t(FLAG_CF) : 0u);
    switch (operation) {
        case 1: write_operand<S>(cpu, op, v | bit); break;
        case 2: write_operand<S>(cpu, op, v & ~bit); break;
        case 3: write_operand<S>(cpu, op, v ^ bit); break;
        default: break;
    }
    return STEP_OK;
}
}  // namespace

// Bits 3-4 of the opcode give the operation: A3h is 0, ABh 1, B3h 2, BBh 3.
CPU_SIZED_HANDLER(bt_e_g) { return bit_test<S>(cpu, d, (d.opcode >> 3) & 3, get_reg<S>(cpu, d.reg), true); }
// The low two bits of the reg field give the operation, so reg 4-7 map to 0-3.
CPU_SIZED_HANDLER(bt_e_i) { return bit_test<S>(cpu, d, d.reg & 3, d.imm, false); }

CPU_SIZED_HANDLER(bit_scan) {
    Operand op;
    uint32_t v;
    if (int f = read_e<S>(cpu, d, op, v)) return f;
    // A zero source has no bit to find: ZF is set and the destination keeps its value. The
    // builtins below are undefined for 0, so this return must come first.
    if (v == 0) {
        cpu.eflags |= FLAG_ZF;
        return STEP_OK;
    }
    cpu.eflags &= ~FLAG_ZF;
    // BCh looks for the lowest set bit, the other opcode for the highest: 50h gives 4 or 6.
    set_reg<S>(cpu, d.reg, d.opcode == 0xBC ? uint32_t(__builtin_ctz(v)) : uint32_t(31 - __builtin_clz(v)));
    return STEP_OK;
}

CPU_SIZED_HANDLER(movzx_g_eb) {
    Operand op;
    uint32_t v;
    // The source is a byte whatever S is; S sizes the destination.
    if (int f = read_e<8>(cpu, d, op, v)) return f;
    set_reg<S>(cpu, d.reg, v);
    return STEP_OK;
}
CPU_SIZED_HANDLER(movzx_g_ew) {
    Operand op;
    uint32_t v;
    if (int f = read_e<16>(cpu, d, op, v)) return f;
    set_reg<S>(cpu, d.reg, v);
    return STEP_OK;
}
CPU_SIZED_HANDLER(movsx_g_eb) {
    Operand op;
    uint32_t v;
    if (int f = read_e<8>(cpu, d, op, v)) return f;
    // Extension goes to 32 bits and is then cut to the destination: 80h becomes FF80h for a word,
    // FFFFFF80h for a doubleword.
    set_reg<S>(cpu, d.reg, uint32_t(sign_extend<8>(v)) & size_mask<S>());
    return STEP_OK;
}
CPU_SIZED_HANDLER(movsx_g_ew) {
    Operand op;
    uint32_t v;
    if (int f = read_e<16>(cpu, d, op, v)) return f;
    set_reg<S>(cpu, d.reg, uint32_t(sign_extend<16>(v)) & size_mask<S>());
    return STEP_OK;
}

CPU_SIZED_HANDLER(cbw) {
    (void)d;
    // The 16-bit form widens AL into AX, the 32-bit form AX into EAX.
    if constexpr (S == 16) set_reg16(cpu, EAX, uint16_t(int8_t(cpu.regs[EAX])));
    else cpu.regs[EAX] = uint32_t(int32_t(int16_t(cpu.regs[EAX])));
    return STEP_OK;
}

CPU_SIZED_HANDLER(cwd) {
    (void)d;
    // Fills DX or EDX with copies of the accumulator's sign bit, which builds the double-width
    // dividend idiv_e reads.
    if constexpr (S == 16) set_reg16(cpu, EDX, (cpu.regs[EAX] & 0x8000) ? 0xFFFF : 0);
    else cpu.regs[EDX] = (cpu.regs[EAX] & 0x80000000u) ? 0xFFFFFFFFu : 0;
    return STEP_OK;
}

CPU_HANDLER(setcc_e) {
    Operand op;
    if (int f = resolve<8>(cpu, d, op)) return f;
    // The low four bits of the opcode select the condition; the byte becomes exactly 0 or 1.
    write_operand<8>(cpu, op, condition(cpu, d.opcode & 15) ? 1 : 0);
    return STEP_OK;
}

// Corrects AL after adding packed decimals: 79h + 35h = AEh, plus 6 is B4h, plus 60h is 14h with
// CF set, for 114.
CPU_HANDLER(daa) {
    (void)d;
    uint8_t al = reg8(cpu, AL), old_al = al;
    bool old_cf = flag(cpu, FLAG_CF), cf = false, af = false;
    if ((al & 0x0F) > 9 || flag(cpu, FLAG_AF)) {
        cf = old_cf || al > 0xF9;
        al = uint8_t(al + 6);
        af = true;
    }
    // The high digit is judged by AL before the 6 was added: FAh + 6 wraps to 00h and would no
    // longer look too large.
    if (old_al > 0x99 || old_cf) {
        al = uint8_t(al + 0x60);
        cf = true;
    }
    set_reg8(cpu, AL, al);
    set_arith_flags(cpu, szp_flags<8>(al) | (cf ? uint32_t(FLAG_CF) : 0u) | (af ? uint32_t(FLAG_AF) : 0u));
    return STEP_OK;
}

CPU_HANDLER(das) {
    (void)d;
    uint8_t al = reg8(cpu, AL), old_al = al;
    bool old_cf = flag(cpu, FLAG_CF), cf = false, af = false;
    if ((al & 0x0F) > 9 || flag(cpu, FLAG_AF)) {
        // Subtracting 6 can itself borrow: with AF set, CF clear and AL = 02h, AL becomes FCh and
        // CF is set although the 60h step is skipped.
        cf = old_cf || al < 6;
        al = uint8_t(al - 6);
        af = true;
    }
    if (old_al > 0x99 || old_cf) {
        al = uint8_t(al - 0x60);
        cf = true;
    }
    set_reg8(cpu, AL, al);
    set_arith_flags(cpu, szp_flags<8>(al) | (cf ? uint32_t(FLAG_CF) : 0u) | (af ? uint32_t(FLAG_AF) : 0u));
    return STEP_OK;
}

// AAA and AAS adjust all of AX by 106h, so a carry out of AL reaches AH.
namespace {
int ascii_adjust(CpuState& cpu, int direction) {
    uint16_t ax = reg16(cpu, EAX);
    bool adjust = (ax & 0x0F) > 9 || flag(cpu, FLAG_AF);
    // 8 + 5 leaves AX = 000Dh; adding 106h gives 0113h, and the mask below leaves 0103h, the
    // digits 1 and 3.
    if (adjust) ax = uint16_t(ax + direction * 0x106);
    // The high half of AL is cleared even when no adjustment was made.
    ax = uint16_t(ax & 0xFF0F);
    set_reg16(cpu, EAX, ax);
    set_arith_flags(cpu, szp_flags<8>(ax) | (adjust ? uint32_t(FLAG_AF | FLAG_CF) : 0u));
    return STEP_OK;
}
}  // namespace

CPU_HANDLER(aaa) { (void)d; return ascii_adjust(cpu, 1); }
CPU_HANDLER(aas) { (void)d; return ascii_adjust(cpu, -1); }

CPU_HANDLER(aam) {
    uint8_t base = uint8_t(d.imm);
    // AAM divides by its immediate, so a base of 0 raises the divide fault.
    if (base == 0) return fault(VECTOR_DIVIDE);
    uint8_t al = reg8(cpu, AL);
    // With base 10, AL = 3Fh (63) becomes AX = 0603h: quotient in AH, remainder in AL.
    set_reg16(cpu, EAX, uint16_t(((al / base) << 8) | (al % base)));
    set_arith_flags(cpu, szp_flags<8>(al % base));
    return STEP_OK;
}

CPU_HANDLER(aad) {
    // The reverse of aam: AX = 0603h with base 10 gives 3Fh. The sum wraps at 8 bits, and the
    // write to AX clears AH.
    uint8_t al = uint8_t(reg8(cpu, AL) + reg8(cpu, AH) * uint8_t(d.imm));
    set_reg16(cpu, EAX, al);
    set_arith_flags(cpu, szp_flags<8>(al));
    return STEP_OK;
}

CPU_HANDLER(salc) {
    (void)d;
    // Spreads CF over AL and leaves the flags unchanged.
    set_reg8(cpu, AL, flag(cpu, FLAG_CF) ? 0xFF : 0);
    return STEP_OK;
}

// The template bodies are in this file, so the sizes used elsewhere are instantiated here. Forms
// without a byte version get 16 and 32 bits.
CPU_INSTANTIATE_8_16_32(alu_e_g);
CPU_INSTANTIATE_8_16_32(alu_g_e);
CPU_INSTANTIATE_8_16_32(alu_acc_i);
CPU_INSTANTIATE_8_16_32(alu_e_i);
CPU_INSTANTIATE_16_32(inc_dec_r);
CPU_INSTANTIATE_8_16_32(inc_dec_e);
CPU_INSTANTIATE_8_16_32(test_e_g);
CPU_INSTANTIATE_8_16_32(test_acc_i);
CPU_INSTANTIATE_8_16_32(test_e_i);
CPU_INSTANTIATE_8_16_32(not_e);
CPU_INSTANTIATE_8_16_32(neg_e);
CPU_INSTANTIATE_8_16_32(mul_e);
CPU_INSTANTIATE_8_16_32(imul_e);
CPU_INSTANTIATE_8_16_32(div_e);
CPU_INSTANTIATE_8_16_32(idiv_e);
CPU_INSTANTIATE_16_32(imul_g_e_i);
CPU_INSTANTIATE_16_32(imul_g_e);
CPU_INSTANTIATE_8_16_32(shift_e_i);
CPU_INSTANTIATE_8_16_32(shift_e_cl);
CPU_INSTANTIATE_16_32(shift_double);
CPU_INSTANTIATE_16_32(bt_e_g);
CPU_INSTANTIATE_16_32(bt_e_i);
CPU_INSTANTIATE_16_32(bit_scan);
CPU_INSTANTIATE_16_32(movzx_g_eb);
CPU_INSTANTIATE_16_32(movzx_g_ew);
CPU_INSTANTIATE_16_32(movsx_g_eb);
CPU_INSTANTIATE_16_32(movsx_g_ew);
CPU_INSTANTIATE_16_32(cbw);
CPU_INSTANTIATE_16_32(cwd);
