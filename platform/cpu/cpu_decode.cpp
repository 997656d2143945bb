// The decoder: prefixes, opcode, ModR/M, displacement and immediates into
// one Decoded, with the handler chosen from the opcode tables below.
//
//   [prefixes] opcode [0F opcode2] [ModR/M] [disp8/disp16] [imm8/16/32] [imm16]
//
// Address size is 16 bits; the 67h prefix is refused as unsupported.
#include <array>

#include "cpu_handlers.h"

namespace {

constexpr uint8_t ALU_CMP_REG = 7;

// How a form's bytes continue after the opcode.
enum : uint16_t {
    MODRM = 1,      // a ModR/M byte (and its displacement) follows
    IMM8 = 2,       // imm8, zero-extended
    IMM8S = 4,      // imm8, sign-extended to the operand size
    IMMV = 8,       // imm16, or imm32 with 66h
    IMM16 = 16,     // imm16 always (RET imm16, ENTER's frame size)
    REL8 = 32,      // rel8 into imm, sign-extended
    RELV = 64,      // rel16/rel32 into imm, sign-extended
    FARPTR = 128,   // offset16/32 into imm, selector16 into imm2
    MOFFS = 256,    // direct offset16 into disp (A0-A3)
    ENTER8 = 512,   // a further imm8 into imm2 (ENTER's level)
    ONE = 1024,     // shift count 1 (D0/D1)
    GROUP = 2048,   // the ModR/M reg field selects the form from a group table
    STUB = 4096,    // native-handler stub: imm16 index, honoured only in the BIOS ROM
};

struct Form {
    Handler h16 = nullptr;  // operand size 16 (byte forms: the only handler)
    Handler h32 = nullptr;  // operand size 32 (66h)
    uint16_t operands = 0;
    uint8_t group = 0;      // index into group_forms when GROUP
};

Form byte_form(Handler h, uint16_t operands) { return {h, h, operands, 0}; }
Form sized_form(Handler h16, Handler h32, uint16_t operands) { return {h16, h32, operands, 0}; }
#define BYTE(name, operands) byte_form(name<8>, operands)
#define SIZED(name, operands) sized_form(name<16>, name<32>, operands)
#define PLAIN(name, operands) byte_form(name, operands)

enum GroupIndex : uint8_t {
    GROUP_80, GROUP_81, GROUP_83, GROUP_C0, GROUP_C1, GROUP_D0, GROUP_D1, GROUP_D2, GROUP_D3,
    GROUP_F6, GROUP_F7, GROUP_FE, GROUP_FF, GROUP_8F, GROUP_C6, GROUP_C7, GROUP_0FBA, GROUP_COUNT
};

struct Tables {
    std::array<Form, 256> one_byte{};
    std::array<Form, 256> two_byte{};
    std::array<std::array<Form, 8>, GROUP_COUNT> groups{};
};

Form group(GroupIndex g) { return {nullptr, nullptr, MODRM | GROUP, g}; }

// Group members: the operand bytes after ModR/M.
void fill_shift_group(std::array<Form, 8>& g, bool byte, uint16_t count) {
    for (auto& f : g) f = byte ? BYTE(shift_e_i, count) : SIZED(shift_e_i, count);
}
void fill_shift_cl_group(std::array<Form, 8>& g, bool byte) {
    for (auto& f : g) f = byte ? BYTE(shift_e_cl, 0) : SIZED(shift_e_cl, 0);
}

Tables build_tables() {
    Tables t;
    auto& o = t.one_byte;

    // 00-3F: the eight ALU operations in six encodings each, and the odd ones.
    for (int op = 0; op < 8; ++op) {
        int base = op * 8;
        o[base + 0] = BYTE(alu_e_g, MODRM);        // op Eb,Gb
        o[base + 1] = SIZED(alu_e_g, MODRM);       // op Ev,Gv
        o[base + 2] = BYTE(alu_g_e, MODRM);        // op Gb,Eb
        o[base + 3] = SIZED(alu_g_e, MODRM);       // op Gv,Ev
        o[base + 4] = BYTE(alu_acc_i, IMM8);       // op AL,Ib
        o[base + 5] = SIZED(alu_acc_i, IMMV);      // op eAX,Iv
    }
    o[0x06] = SIZED(push_sreg, 0);                 // push es
    o[0x07] = SIZED(pop_sreg, 0);                  // pop es
    o[0x0E] = SIZED(push_sreg, 0);                 // push cs
    o[0x16] = SIZED(push_sreg, 0);                 // push ss
    o[0x17] = SIZED(pop_sreg, 0);                  // pop ss
    o[0x1E] = SIZED(push_sreg, 0);                 // push ds
    o[0x1F] = SIZED(pop_sreg, 0);                  // pop ds
    o[0x27] = PLAIN(daa, 0);                       // daa
    o[0x2F] = PLAIN(das, 0);                       // das
    o[0x37] = PLAIN(aaa, 0);                       // aaa
    o[0x3F] = PLAIN(aas, 0);                       // aas
    for (int r = 0; r < 8; ++r) {
        o[0x40 + r] = SIZED(inc_dec_r, 0);         // inc r
        o[0x48 + r] = SIZED(inc_dec_r, 0);         // dec r
        o[0x50 + r] = SIZED(push_r, 0);            // push r
        o[0x58 + r] = SIZED(pop_r, 0);             // pop r
        o[0x90 + r] = SIZED(xchg_acc_r, 0);        // xchg eAX,r (90: nop)
        o[0xB0 + r] = BYTE(mov_r_i, IMM8);         // mov r8,Ib
        o[0xB8 + r] = SIZED(mov_r_i, IMMV);        // mov r,Iv
    }
    o[0x60] = SIZED(pusha, 0);                     // pusha
    o[0x61] = SIZED(popa, 0);                      // popa
    o[0x62] = SIZED(bound, MODRM);                 // bound Gv,Ma
    o[0x68] = SIZED(push_i, IMMV);                 // push Iv
    o[0x69] = SIZED(imul_g_e_i, MODRM | IMMV);     // imul Gv,Ev,Iv
    o[0x6A] = SIZED(push_i, IMM8S);                // push Ib
    o[0x6B] = SIZED(imul_g_e_i, MODRM | IMM8S);    // imul Gv,Ev,Ib
    o[0x6C] = BYTE(ins, 0);                        // insb
    o[0x6D] = SIZED(ins, 0);                       // insw
    o[0x6E] = BYTE(outs, 0);                       // outsb
    o[0x6F] = SIZED(outs, 0);                      // outsw
    for (int c = 0; c < 16; ++c) o[0x70 + c] = PLAIN(jcc, REL8);  // jcc rel8
    o[0x80] = group(GROUP_80);                     // op Eb,Ib
    o[0x81] = group(GROUP_81);                     // op Ev,Iv
    o[0x82] = group(GROUP_80);                     // op Eb,Ib (8086 alias of 80)
    o[0x83] = group(GROUP_83);                     // op Ev,Ib sign-extended
    o[0x84] = BYTE(test_e_g, MODRM);               // test Eb,Gb
    o[0x85] = SIZED(test_e_g, MODRM);              // test Ev,Gv
    o[0x86] = BYTE(xchg_e_g, MODRM);               // xchg Eb,Gb
    o[0x87] = SIZED(xchg_e_g, MODRM);              // xchg Ev,Gv
    o[0x88] = BYTE(mov_e_g, MODRM);                // mov Eb,Gb
    o[0x89] = SIZED(mov_e_g, MODRM);               // mov Ev,Gv
    o[0x8A] = BYTE(mov_g_e, MODRM);                // mov Gb,Eb
    o[0x8B] = SIZED(mov_g_e, MODRM);               // mov Gv,Ev
    o[0x8C] = SIZED(mov_e_sreg, MODRM);            // mov Ew,Sw
    o[0x8D] = SIZED(lea_g_m, MODRM);               // lea Gv,M
    o[0x8E] = PLAIN(mov_sreg_e, MODRM);            // mov Sw,Ew
    o[0x8F] = group(GROUP_8F);                     // pop Ev
    o[0x98] = SIZED(cbw, 0);                       // cbw / cwde
    o[0x99] = SIZED(cwd, 0);                       // cwd / cdq
    o[0x9A] = SIZED(call_far_i, FARPTR);           // call Ap
    o[0x9B] = PLAIN(nop, 0);                       // wait (no coprocessor to wait for)
    o[0x9C] = SIZED(pushf, 0);                     // pushf
    o[0x9D] = SIZED(popf, 0);                      // popf
    o[0x9E] = PLAIN(sahf, 0);                      // sahf
    o[0x9F] = PLAIN(lahf, 0);                      // lahf
    o[0xA0] = BYTE(mov_acc_m, MOFFS);              // mov AL,Ob
    o[0xA1] = SIZED(mov_acc_m, MOFFS);             // mov eAX,Ov
    o[0xA2] = BYTE(mov_m_acc, MOFFS);              // mov Ob,AL
    o[0xA3] = SIZED(mov_m_acc, MOFFS);             // mov Ov,eAX
    o[0xA4] = BYTE(movs, 0);                       // movsb
    o[0xA5] = SIZED(movs, 0);                      // movsw
    o[0xA6] = BYTE(cmps, 0);                       // cmpsb
    o[0xA7] = SIZED(cmps, 0);                      // cmpsw
    o[0xA8] = BYTE(test_acc_i, IMM8);              // test AL,Ib
    o[0xA9] = SIZED(test_acc_i, IMMV);             // test eAX,Iv
    o[0xAA] = BYTE(stos, 0);                       // stosb
    o[0xAB] = SIZED(stos, 0);                      // stosw
    o[0xAC] = BYTE(lods, 0);                       // lodsb
    o[0xAD] = SIZED(lods, 0);                      // lodsw
    o[0xAE] = BYTE(scas, 0);                       // scasb
    o[0xAF] = SIZED(scas, 0);                      // scasw
    o[0xC0] = group(GROUP_C0);                     // shift Eb,Ib
    o[0xC1] = group(GROUP_C1);                     // shift Ev,Ib
    o[0xC2] = SIZED(ret_near, IMM16);              // ret Iw
    o[0xC3] = SIZED(ret_near, 0);                  // ret
    o[0xC4] = SIZED(load_far_ptr, MODRM);          // les Gv,Mp
    o[0xC5] = SIZED(load_far_ptr, MODRM);          // lds Gv,Mp
    o[0xC6] = group(GROUP_C6);                     // mov Eb,Ib
    o[0xC7] = group(GROUP_C7);                     // mov Ev,Iv
    o[0xC8] = SIZED(enter, IMM16 | ENTER8);        // enter Iw,Ib
    o[0xC9] = SIZED(leave, 0);                     // leave
    o[0xCA] = SIZED(ret_far, IMM16);               // retf Iw
    o[0xCB] = SIZED(ret_far, 0);                   // retf
    o[0xCC] = PLAIN(int3, 0);                      // int 3
    o[0xCD] = PLAIN(int_i, IMM8);                  // int Ib
    o[0xCE] = PLAIN(into, 0);                      // into
    o[0xCF] = SIZED(iret, 0);                      // iret
    o[0xD0] = group(GROUP_D0);                     // shift Eb,1
    o[0xD1] = group(GROUP_D1);                     // shift Ev,1
    o[0xD2] = group(GROUP_D2);                     // shift Eb,CL
    o[0xD3] = group(GROUP_D3);                     // shift Ev,CL
    o[0xD4] = PLAIN(aam, IMM8);                    // aam Ib
    o[0xD5] = PLAIN(aad, IMM8);                    // aad Ib
    o[0xD6] = PLAIN(salc, 0);                      // salc (undocumented)
    o[0xD7] = PLAIN(xlat, 0);                      // xlat
    o[0xE0] = PLAIN(loop, REL8);                   // loopne rel8
    o[0xE1] = PLAIN(loop, REL8);                   // loope rel8
    o[0xE2] = PLAIN(loop, REL8);                   // loop rel8
    o[0xE3] = PLAIN(jcxz, REL8);                   // jcxz rel8
    o[0xE4] = BYTE(in_acc_i, IMM8);                // in AL,Ib
    o[0xE5] = SIZED(in_acc_i, IMM8);               // in eAX,Ib
    o[0xE6] = BYTE(out_i_acc, IMM8);               // out Ib,AL
    o[0xE7] = SIZED(out_i_acc, IMM8);              // out Ib,eAX
    o[0xE8] = SIZED(call_rel, RELV);               // call rel
    o[0xE9] = SIZED(jmp_rel, RELV);                // jmp rel
    o[0xEA] = SIZED(jmp_far, FARPTR);              // jmp Ap
    o[0xEB] = SIZED(jmp_rel, REL8);                // jmp rel8
    o[0xEC] = BYTE(in_acc_dx, 0);                  // in AL,DX
    o[0xED] = SIZED(in_acc_dx, 0);                 // in eAX,DX
    o[0xEE] = BYTE(out_dx_acc, 0);                 // out DX,AL
    o[0xEF] = SIZED(out_dx_acc, 0);                // out DX,eAX
    o[0xF4] = PLAIN(hlt, 0);                       // hlt
    o[0xF5] = PLAIN(flag_op, 0);                   // cmc
    o[0xF6] = group(GROUP_F6);                     // test/not/neg/mul/imul/div/idiv Eb
    o[0xF7] = group(GROUP_F7);                     // the same, Ev
    o[0xF8] = PLAIN(flag_op, 0);                   // clc
    o[0xF9] = PLAIN(flag_op, 0);                   // stc
    o[0xFA] = PLAIN(flag_op, 0);                   // cli
    o[0xFB] = PLAIN(flag_op, 0);                   // sti
    o[0xFC] = PLAIN(flag_op, 0);                   // cld
    o[0xFD] = PLAIN(flag_op, 0);                   // std
    o[0xFE] = group(GROUP_FE);                     // inc/dec Eb
    o[0xFF] = group(GROUP_FF);                     // inc/dec/call/callf/jmp/jmpf/push Ev

    auto& x = t.two_byte;
    for (int c = 0; c < 16; ++c) {
        x[0x80 + c] = PLAIN(jcc, RELV);            // jcc rel16/32
        x[0x90 + c] = PLAIN(setcc_e, MODRM);       // setcc Eb
    }
    x[0xA0] = SIZED(push_sreg, 0);                 // push fs
    x[0xA1] = SIZED(pop_sreg, 0);                  // pop fs
    x[0xA3] = SIZED(bt_e_g, MODRM);                // bt Ev,Gv
    x[0xA4] = SIZED(shift_double, MODRM | IMM8);   // shld Ev,Gv,Ib
    x[0xA5] = SIZED(shift_double, MODRM);          // shld Ev,Gv,CL
    x[0xA8] = SIZED(push_sreg, 0);                 // push gs
    x[0xA9] = SIZED(pop_sreg, 0);                  // pop gs
    x[0xAB] = SIZED(bt_e_g, MODRM);                // bts Ev,Gv
    x[0xAC] = SIZED(shift_double, MODRM | IMM8);   // shrd Ev,Gv,Ib
    x[0xAD] = SIZED(shift_double, MODRM);          // shrd Ev,Gv,CL
    x[0xAF] = SIZED(imul_g_e, MODRM);              // imul Gv,Ev
    x[0xB2] = SIZED(load_far_ptr, MODRM);          // lss Gv,Mp
    x[0xB3] = SIZED(bt_e_g, MODRM);                // btr Ev,Gv
    x[0xB4] = SIZED(load_far_ptr, MODRM);          // lfs Gv,Mp
    x[0xB5] = SIZED(load_far_ptr, MODRM);          // lgs Gv,Mp
    x[0xB6] = SIZED(movzx_g_eb, MODRM);            // movzx Gv,Eb
    x[0xB7] = SIZED(movzx_g_ew, MODRM);            // movzx Gv,Ew
    x[0xBA] = group(GROUP_0FBA);                   // bt/bts/btr/btc Ev,Ib
    x[0xBB] = SIZED(bt_e_g, MODRM);                // btc Ev,Gv
    x[0xBC] = SIZED(bit_scan, MODRM);              // bsf Gv,Ev
    x[0xBD] = SIZED(bit_scan, MODRM);              // bsr Gv,Ev
    x[0xBE] = SIZED(movsx_g_eb, MODRM);            // movsx Gv,Eb
    x[0xBF] = SIZED(movsx_g_ew, MODRM);            // movsx Gv,Ew
    x[0xFF] = PLAIN(native_stub, STUB);            // native-handler stub (reserved)

    auto& g = t.groups;
    for (int op = 0; op < 8; ++op) {
        g[GROUP_80][op] = BYTE(alu_e_i, IMM8);
        g[GROUP_81][op] = SIZED(alu_e_i, IMMV);
        g[GROUP_83][op] = SIZED(alu_e_i, IMM8S);
    }
    fill_shift_group(g[GROUP_C0], true, IMM8);
    fill_shift_group(g[GROUP_C1], false, IMM8);
    fill_shift_group(g[GROUP_D0], true, ONE);
    fill_shift_group(g[GROUP_D1], false, ONE);
    fill_shift_cl_group(g[GROUP_D2], true);
    fill_shift_cl_group(g[GROUP_D3], false);
    g[GROUP_F6] = {BYTE(test_e_i, IMM8), BYTE(test_e_i, IMM8), BYTE(not_e, 0), BYTE(neg_e, 0),
                   BYTE(mul_e, 0), BYTE(imul_e, 0), BYTE(div_e, 0), BYTE(idiv_e, 0)};
    g[GROUP_F7] = {SIZED(test_e_i, IMMV), SIZED(test_e_i, IMMV), SIZED(not_e, 0), SIZED(neg_e, 0),
                   SIZED(mul_e, 0), SIZED(imul_e, 0), SIZED(div_e, 0), SIZED(idiv_e, 0)};
    g[GROUP_FE][0] = BYTE(inc_dec_e, 0);           // inc Eb
    g[GROUP_FE][1] = BYTE(inc_dec_e, 0);           // dec Eb
    g[GROUP_FF][0] = SIZED(inc_dec_e, 0);          // inc Ev
    g[GROUP_FF][1] = SIZED(inc_dec_e, 0);          // dec Ev
    g[GROUP_FF][2] = SIZED(call_e, 0);             // call Ev
    g[GROUP_FF][3] = SIZED(call_far_m, 0);         // call Mp
    g[GROUP_FF][4] = SIZED(jmp_e, 0);              // jmp Ev
    g[GROUP_FF][5] = SIZED(jmp_far_m, 0);          // jmp Mp
    g[GROUP_FF][6] = SIZED(push_e, 0);             // push Ev
    g[GROUP_8F][0] = SIZED(pop_e, 0);              // pop Ev
    g[GROUP_C6][0] = BYTE(mov_e_i, IMM8);          // mov Eb,Ib
    g[GROUP_C7][0] = SIZED(mov_e_i, IMMV);         // mov Ev,Iv
    for (int op = 4; op < 8; ++op) g[GROUP_0FBA][op] = SIZED(bt_e_i, IMM8);
    // The invalid members of C6, C7 and 0F BA keep their immediate, so that
    // the decoded length is that of the whole encoding.
    for (int op = 1; op < 8; ++op) {
        g[GROUP_C6][op].operands = IMM8;
        g[GROUP_C7][op].operands = IMMV;
    }
    for (int op = 0; op < 4; ++op) g[GROUP_0FBA][op].operands = IMM8;
    return t;
}

const Tables tables = build_tables();

// The sixteen-bit ModR/M addressing forms, by rm: base and index registers.
struct AddressForm {
    int8_t base, index;  // -1: none
    uint8_t segment;     // default segment
};
constexpr AddressForm ADDRESS_FORMS[8] = {
    {EBX, ESI, DS},  // [bx+si]
    {EBX, EDI, DS},  // [bx+di]
    {EBP, ESI, SS},  // [bp+si]
    {EBP, EDI, SS},  // [bp+di]
    {ESI, -1, DS},   // [si]
    {EDI, -1, DS},   // [di]
    {EBP, -1, SS},   // [bp] (mod 0: [disp16], DS)
    {EBX, -1, DS},   // [bx]
};

constexpr int MAX_INSTRUCTION_LENGTH = 15;

// LOCK is accepted only on a read-modify-write of memory; elsewhere the
// 80386 raises the invalid-opcode exception.
bool lockable(const Decoded& d) {
    if (!(d.flags & DECODED_MEMORY)) return false;
    uint8_t op = d.opcode;
    if (d.flags & DECODED_TWO_BYTE) return op == 0xA3 || op == 0xAB || op == 0xB3 || op == 0xBB || (op == 0xBA && d.reg >= 4);
    if (op < 0x40) return (op & 7) < 2 && op < 0x38;  // op Eb,Gb / Ev,Gv except CMP
    if (op >= 0x80 && op <= 0x83) return d.reg != ALU_CMP_REG;
    if (op == 0x86 || op == 0x87) return true;
    if (op == 0xF6 || op == 0xF7) return d.reg == 2 || d.reg == 3;
    if (op == 0xFE || op == 0xFF) return d.reg < 2;
    return false;
}

}  // namespace

void decode_instruction(uint16_t cs, uint16_t ip, Decoded& d) {
    const uint32_t base = uint32_t(cs) << 4;
    int pos = 0;
    auto next = [&]() { return mem_read8(base + uint16_t(ip + pos++)); };
    auto next16 = [&]() { uint16_t lo = next(); return uint16_t(lo | (next() << 8)); };
    auto next32 = [&]() { uint32_t lo = next16(); return lo | (uint32_t(next16()) << 16); };

    uint32_t generation = d.generation;
    d = Decoded{};
    d.generation = generation;
    int override_segment = -1;
    bool locked = false;
    uint8_t opcode;
    for (;;) {
        if (pos >= MAX_INSTRUCTION_LENGTH) {
            d.handler = unsupported;
            d.length = uint8_t(pos);
            return;
        }
        opcode = next();
        switch (opcode) {
            case 0x26: override_segment = ES; continue;
            case 0x2E: override_segment = CS; continue;
            case 0x36: override_segment = SS; continue;
            case 0x3E: override_segment = DS; continue;
            case 0x64: override_segment = FS; continue;
            case 0x65: override_segment = GS; continue;
            case 0x66: d.flags |= DECODED_OPSIZE; continue;
            case 0xF0: locked = true; continue;
            case 0xF2: d.flags = uint8_t((d.flags & ~DECODED_REP) | DECODED_REPNE); continue;
            case 0xF3: d.flags = uint8_t((d.flags & ~DECODED_REPNE) | DECODED_REP); continue;
            default: break;
        }
        break;
    }
    const uint8_t first_opcode = opcode;
    Form form;
    if (opcode == 0x0F) {
        opcode = next();
        form = tables.two_byte[opcode];
        d.flags |= DECODED_TWO_BYTE;
    } else {
        form = opcode == 0x67 ? Form{} : tables.one_byte[opcode];
    }
    d.opcode = opcode;
    d.reg = opcode & 7;
    uint8_t default_segment = DS;
    if (form.operands & MODRM) {
        uint8_t modrm = next();
        uint8_t mod = modrm >> 6, rm = modrm & 7;
        d.reg = (modrm >> 3) & 7;
        d.rm = rm;
        if (mod != 3) {
            d.flags |= DECODED_MEMORY;
            if (mod == 0 && rm == 6) {
                d.disp = next16();
            } else {
                const AddressForm& a = ADDRESS_FORMS[rm];
                d.base = uint8_t(a.base);
                d.base_mask = 0xFFFF;
                if (a.index >= 0) {
                    d.index = uint8_t(a.index);
                    d.index_mask = 0xFFFF;
                }
                default_segment = a.segment;
                if (mod == 1) d.disp = uint16_t(int8_t(next()));
                else if (mod == 2) d.disp = next16();
            }
        }
        if (form.operands & GROUP) form = tables.groups[form.group][d.reg];
    }
    const bool opsize32 = d.flags & DECODED_OPSIZE;
    const uint16_t operands = form.operands;
    if (operands & MOFFS) d.disp = next16();
    if (operands & IMM8) d.imm = next();
    if (operands & IMM8S) d.imm = uint32_t(int32_t(int8_t(next()))) & (opsize32 ? 0xFFFFFFFFu : 0xFFFFu);
    if (operands & IMMV) d.imm = opsize32 ? next32() : next16();
    if (operands & IMM16) d.imm = next16();
    if (operands & ENTER8) d.imm2 = next();
    if (operands & REL8) d.imm = uint32_t(int32_t(int8_t(next())));
    if (operands & RELV) d.imm = opsize32 ? next32() : uint32_t(int32_t(int16_t(next16())));
    if (operands & FARPTR) {
        d.imm = opsize32 ? next32() : next16();
        d.imm2 = next16();
    }
    if (operands & ONE) d.imm = 1;
    if (operands & STUB) {
        d.imm = next16();
        uint32_t at = (base + ip) & ADDRESS_MASK;
        bool in_rom = at >= BIOS_ROM_START && (page_flags[at >> PAGE_SHIFT] & PAGE_ROM);
        if (!in_rom) form = Form{};
    }
    d.segment = uint8_t(override_segment >= 0 ? override_segment : default_segment);
    if (override_segment >= 0) d.flags |= DECODED_OVERRIDE;
    d.handler = opsize32 ? form.h32 : form.h16;
    d.length = uint8_t(pos);
    if (pos > MAX_INSTRUCTION_LENGTH || (locked && !lockable(d))) d.handler = nullptr;
    if (!d.handler) {
        d.handler = unsupported;
        d.opcode = first_opcode;
    }
}

uint8_t cpu_instruction_length(uint16_t cs, uint16_t ip) {
    Decoded d;
    decode_instruction(cs, ip, d);
    return d.length;
}
