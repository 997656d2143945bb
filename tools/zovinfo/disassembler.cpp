/*
 * Decodes one real-mode instruction at a time by table. The opcode picks an entry giving the
 * operand form, the source of the mnemonic and the class; the form then decides which bytes are
 * read next, through a reader that moves forward and remembers if the code ran out. Operands must
 * be read in encoding order, ModR/M, displacement, immediate, because each read starts where the
 * last one stopped. Whatever does not fit the table or is cut short becomes a one-byte unknown
 * entry, so a caller that advances by the length gets through any input and sees a length of 0
 * only at the end.
 */
#include "disassembler.h"

#include <cstdio>

namespace {

// Operand forms, in the manual's notation: E a ModR/M register or memory
// operand, G the ModR/M reg field, Z a register in the opcode's low bits,
// I an immediate, J a relative jump target; b byte, v word (dword with 66h).
enum class Form : uint8_t { none, Eb_Ib, Ev_Iv, Ev_Ib, Eb_Gb, Ev_Gv, Gb_Eb, Gv_Ev, Eb_1, Ev_1, Eb_CL, Ev_CL, Zb_Ib, Zv_Iv, Zv, Jb, dx_al, dx_ax };

// A group's mnemonic comes from the ModR/M reg field.
enum class Group : uint8_t { none, alu, shift, mov_only };

// The mnemonic is null where it is looked up instead: by the ModR/M reg field for the alu and
// shift groups, by the opcode's low four bits for conditional jumps.
struct OpcodeEntry {
    uint8_t first, last;  // opcodes first..last (a register in the low bits for Z forms)
    Form form;
    Group group;
    const char* mnemonic;  // for Group::none and mov_only
    InstructionClass kind;
};

constexpr const char* ALU_NAMES[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
constexpr const char* SHIFT_NAMES[8] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar"};
constexpr const char* CONDITIONS[16] = {"jo", "jno", "jb", "jae", "je", "jne", "jbe", "ja",
                                        "js", "jns", "jp", "jnp", "jl", "jge", "jle", "jg"};
constexpr const char* REGISTERS8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
constexpr const char* REGISTERS16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
constexpr const char* REGISTERS32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
// Indexed by the r/m field. Entry 6, bp, applies only with a displacement, since r/m 6 with mod 0
// means a bare 16-bit address.
constexpr const char* MEMORY_BASES[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};

using C = InstructionClass;
// The ranges do not overlap, so their order is free. For the forms with a register in the opcode a
// range has to start at register 0, because the decoder takes the register as opcode minus first.
constexpr OpcodeEntry OPCODES[] = {
    {0x00, 0x00, Form::Eb_Gb, Group::none, "add", C::alu_register},
    {0x01, 0x01, Form::Ev_Gv, Group::none, "add", C::alu_register},
    {0x02, 0x02, Form::Gb_Eb, Group::none, "add", C::alu_register},
    {0x03, 0x03, Form::Gv_Ev, Group::none, "add", C::alu_register},   // add di,bx: the row step
    {0x2B, 0x2B, Form::Gv_Ev, Group::none, "sub", C::alu_register},
    {0x33, 0x33, Form::Gv_Ev, Group::none, "xor", C::alu_register},
    {0x3B, 0x3B, Form::Gv_Ev, Group::none, "cmp", C::alu_register},
    {0x40, 0x47, Form::Zv, Group::none, "inc", C::increment},         // inc si: the planar wrap
    {0x48, 0x4F, Form::Zv, Group::none, "dec", C::increment},
    {0x70, 0x7F, Form::Jb, Group::none, nullptr, C::jump_conditional},  // jne: the plane header's skip
    {0x80, 0x80, Form::Eb_Ib, Group::alu, nullptr, C::alu_immediate},
    {0x81, 0x81, Form::Ev_Iv, Group::alu, nullptr, C::alu_immediate},
    {0x83, 0x83, Form::Ev_Ib, Group::alu, nullptr, C::alu_immediate},
    {0x88, 0x88, Form::Eb_Gb, Group::none, "mov", C::move_register},
    {0x89, 0x89, Form::Ev_Gv, Group::none, "mov", C::move_register},
    {0x8A, 0x8A, Form::Gb_Eb, Group::none, "mov", C::move_register},
    {0x8B, 0x8B, Form::Gv_Ev, Group::none, "mov", C::move_register},  // mov cx,di: the planar signature
    {0x90, 0x90, Form::none, Group::none, "nop", C::nop},
    {0xB0, 0xB7, Form::Zb_Ib, Group::none, "mov", C::move_immediate},
    {0xB8, 0xBF, Form::Zv_Iv, Group::none, "mov", C::move_immediate},
    {0xC0, 0xC0, Form::Eb_Ib, Group::shift, nullptr, C::shift_immediate},
    {0xC1, 0xC1, Form::Ev_Ib, Group::shift, nullptr, C::shift_immediate},
    {0xC3, 0xC3, Form::none, Group::none, "ret", C::near_return},
    {0xC6, 0xC6, Form::Eb_Ib, Group::mov_only, "mov", C::store_immediate},  // the byte stores
    {0xC7, 0xC7, Form::Ev_Iv, Group::mov_only, "mov", C::store_immediate},  // word and doubleword stores
    {0xCB, 0xCB, Form::none, Group::none, "retf", C::far_return},
    {0xD0, 0xD0, Form::Eb_1, Group::shift, nullptr, C::shift_one},
    {0xD1, 0xD1, Form::Ev_1, Group::shift, nullptr, C::shift_one},
    {0xD2, 0xD2, Form::Eb_CL, Group::shift, nullptr, C::shift_cl},
    {0xD3, 0xD3, Form::Ev_CL, Group::shift, nullptr, C::shift_cl},
    {0xEB, 0xEB, Form::Jb, Group::none, "jmp", C::jump},
    {0xEE, 0xEE, Form::dx_al, Group::none, "out", C::out_dx},
    {0xEF, 0xEF, Form::dx_ax, Group::none, "out", C::out_dx},           // out dx,ax: the Map Mask
};

const OpcodeEntry* find_opcode(uint8_t opcode) {
    for (const OpcodeEntry& entry : OPCODES)
        if (opcode >= entry.first && opcode <= entry.last) return &entry;
    return nullptr;
}

// Decides which half of decode_instruction handles a form; a new form with a ModR/M byte has to be
// listed here or that byte is never read.
bool has_modrm(Form form) {
    switch (form) {
    case Form::Eb_Ib: case Form::Ev_Iv: case Form::Ev_Ib: case Form::Eb_Gb: case Form::Ev_Gv: case Form::Gb_Eb:
    case Form::Gv_Ev: case Form::Eb_1: case Form::Ev_1: case Form::Eb_CL: case Form::Ev_CL: return true;
    default: return false;
    }
}

// Ev_Ib is left out on purpose of the form: only its immediate is a byte, the operand itself is a
// word or doubleword.
bool byte_operand(Form form) {
    return form == Form::Eb_Ib || form == Form::Eb_Gb || form == Form::Gb_Eb || form == Form::Eb_1 ||
           form == Form::Eb_CL || form == Form::Zb_Ib || form == Form::dx_al;
}

// digits is a minimum width padded with zeros, so hex(5, 4) gives 0x0005 and a larger value is not
// cut.
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// Reads the instruction's bytes in order and notices when they run out.
struct Reader {
    const uint8_t* code;
    size_t size;
    uint32_t position;
    bool short_of_bytes = false;
    // Little-endian: bytes 80 00 give 0x0080. When the code runs out, the flag is set and the part
    // read so far is returned; the caller tests the flag once after all its reads. count is at
    // most 4, which keeps the shift inside 32 bits.
    uint32_t next(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (position >= size) {
                short_of_bytes = true;
                return value;
            }
            value |= uint32_t(code[position++]) << (8 * i);
        }
        return value;
    }
};

std::string register_name(int bytes, int number) {
    return bytes == 1 ? REGISTERS8[number] : bytes == 2 ? REGISTERS16[number] : REGISTERS32[number];
}

const char* size_word(int bytes) { return bytes == 1 ? "byte" : bytes == 2 ? "word" : "dword"; }

// The E operand of a ModR/M byte: a register, or memory with its displacement.
std::string modrm_operand(Reader& reader, Instruction& in, uint8_t modrm, int bytes) {
    // The reader must stand just after the ModR/M byte, and the caller may read an immediate only
    // after this returns, as the displacement comes first. 0x85 splits into mod 2 and r/m 5, which
    // is [di] plus a 16-bit displacement.
    int mod = modrm >> 6, rm = modrm & 7;
    if (mod == 3) return register_name(bytes, rm);
    in.memory_base = uint8_t(rm);
    std::string address;
    // With mod 0, r/m 6 does not mean [bp] but a 16-bit address without a register.
    if (mod == 0 && rm == 6) {
        in.memory_absolute = true;
        in.has_displacement = true;
        in.displacement = int32_t(reader.next(2));
        address = hex(uint32_t(in.displacement), 4);
    } else {
        address = MEMORY_BASES[rm];
        if (mod == 1) {
            in.has_displacement = true;
            // The byte is signed: 0x80 becomes -128 and is listed as a minus sign with the
            // magnitude 0x80.
            in.displacement = int8_t(reader.next(1));
            address += in.displacement < 0 ? '-' : '+';
            address += hex(uint32_t(in.displacement < 0 ? -in.displacement : in.displacement), 2);
        } else if (mod == 2) {
            in.has_displacement = true;
            in.displacement = int32_t(reader.next(2));
            address += '+';
            address += hex(uint32_t(in.displacement), 4);
        }
    }
    return std::string(size_word(bytes)) + " [" + address + "]";
}

// Starts from a fresh Instruction, so that nothing half decoded, such as the prefix flag or the
// class, is left in the result. The offset must lie inside the code, as its byte is read here.
Instruction unknown(const uint8_t* code, uint32_t offset) {
    Instruction in;
    in.offset = offset;
    in.length = 1;
    in.text = "db " + hex(code[offset], 2) + "  (unknown)";
    return in;
}

}  // namespace

Instruction decode_instruction(const uint8_t* code, size_t size, uint32_t offset) {
    // Length 0 marks the end of the code; a loop that only adds lengths has to test for it or it
    // would never finish.
    if (offset >= size) {
        Instruction end;
        end.offset = offset;
        end.length = 0;
        return end;
    }
    Reader reader{code, size, offset};
    Instruction in;
    in.offset = offset;
    uint8_t opcode = uint8_t(reader.next(1));
    // One prefix is accepted. A second 66h is not in the table, and a lone one at the end has no
    // opcode; in both cases the first byte is listed as unknown.
    if (opcode == 0x66) {
        in.operand_size_prefix = true;
        opcode = uint8_t(reader.next(1));
        if (reader.short_of_bytes) return unknown(code, offset);
    }
    const OpcodeEntry* entry = find_opcode(opcode);
    if (!entry) return unknown(code, offset);
    Form form = entry->form;
    // A byte form stays one byte even after 66h; otherwise the prefix turns a word into a
    // doubleword, which also sets how long a v immediate is.
    int bytes = byte_operand(form) ? 1 : in.operand_size_prefix ? 4 : 2;
    in.operand_bytes = uint8_t(bytes);
    in.kind = entry->kind;

    std::string mnemonic = entry->mnemonic ? entry->mnemonic : "";
    std::string operands;
    if (has_modrm(form)) {
        uint8_t modrm = uint8_t(reader.next(1));
        int reg = (modrm >> 3) & 7;
        bool memory = (modrm >> 6) != 3;
        // C6 and C7 are a mov only when the reg field is 0.
        if (entry->group == Group::mov_only && reg != 0) return unknown(code, offset);
        if (entry->group == Group::alu) mnemonic = ALU_NAMES[reg];
        if (entry->group == Group::shift) mnemonic = SHIFT_NAMES[reg];
        std::string e = modrm_operand(reader, in, modrm, bytes);
        if (!memory && in.kind == C::store_immediate) in.kind = C::move_immediate;  // C6/C7 to a register
        // The classes in the table describe register operands. A memory operand gets its own
        // class, so that register timings are not applied to it.
        if (memory && in.kind != C::store_immediate) in.kind = C::other_memory;
        switch (form) {
        case Form::Eb_Ib: case Form::Ev_Ib: {
            uint32_t value = reader.next(1);
            if (entry->group == Group::shift) {
                in.immediate = value;
                operands = e + ", " + std::to_string(value);
            } else {
                // Ev,Ib sign-extends its byte to the operand size.
                in.immediate = form == Form::Ev_Ib ? uint32_t(int32_t(int8_t(value))) & (bytes == 2 ? 0xFFFF : ~0u) : value;
                // 83 C3 80 is add bx with the byte 0x80, extended to 0xFF80 and listed in four
                // digits; after 66h it would be 0xFFFFFF80.
                operands = e + ", " + hex(in.immediate, bytes * 2);
            }
            break;
        }
        case Form::Ev_Iv:
            // Two bytes, or four with the prefix: C7 85 80 00 01 02 has the displacement 0x0080
            // and then the immediate 0x0201.
            in.immediate = reader.next(bytes);
            operands = e + ", " + hex(in.immediate, bytes * 2);
            break;
        case Form::Eb_Gb: case Form::Ev_Gv: operands = e + ", " + register_name(bytes, reg); break;
        case Form::Gb_Eb: case Form::Gv_Ev: operands = register_name(bytes, reg) + ", " + e; break;
        case Form::Eb_1: case Form::Ev_1: operands = e + ", 1"; break;
        case Form::Eb_CL: case Form::Ev_CL: operands = e + ", cl"; break;
        default: break;
        }
    } else {
        // Only the Z forms use this. For BF in the range B8 to BF it is 7, which names di, or edi
        // with the prefix.
        int reg = opcode - entry->first;
        switch (form) {
        case Form::Zb_Ib: in.immediate = reader.next(1); operands = register_name(1, reg) + ", " + hex(in.immediate, 2); break;
        case Form::Zv_Iv: in.immediate = reader.next(bytes); operands = register_name(bytes, reg) + ", " + hex(in.immediate, bytes * 2); break;
        case Form::Zv: operands = register_name(bytes, reg); break;
        case Form::Jb: {
            // The distance counts from the end of the jump, so its byte must be read before the
            // position is used: 75 01 at offset 10 ends at 12 and goes to 13.
            int8_t relative = int8_t(reader.next(1));
            in.jump_target = uint32_t(int64_t(reader.position) + relative) & 0xFFFF;  // IP wraps in 16 bits
            // The low four bits choose the condition, 0x75 giving entry 5, jne; jmp brings its own
            // mnemonic.
            if (!entry->mnemonic) mnemonic = CONDITIONS[opcode & 0xF];
            operands = hex(in.jump_target, 4);
            break;
        }
        case Form::dx_al: operands = "dx, al"; break;
        case Form::dx_ax: operands = in.operand_size_prefix ? "dx, eax" : "dx, ax"; break;
        default: break;
        }
    }
    // One test covers the ModR/M, displacement and immediate reads above. Values from a cut-off
    // instruction are dropped here, before a length is set.
    if (reader.short_of_bytes) return unknown(code, offset);
    in.length = reader.position - offset;
    in.text = operands.empty() ? mnemonic : mnemonic + " " + operands;
    return in;
}

// Expects an instruction decoded from this same code, since offset and length index it without a
// check. A length of 0 gives an empty string. The buffer just holds a space, two digits and the
// terminator.
std::string instruction_bytes(const uint8_t* code, const Instruction& instruction) {
    std::string text;
    char byte[4];
    for (uint32_t i = 0; i < instruction.length; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", code[instruction.offset + i]);
        text += byte;
    }
    return text;
}
