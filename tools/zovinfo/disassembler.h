// A small real-mode disassembler for the instruction forms precompiled images
// hold (the stores, the row step, the planar prologue and plane headers, the
// far return, padding) and the common forms around them. Any other byte
// decodes as a one-byte unknown instruction, so that every byte string lists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What the timing estimate needs to know of an instruction.
enum class InstructionClass : uint8_t {
    unknown,
    store_immediate,     // mov r/m, imm with a memory destination
    move_immediate,      // mov r, imm
    move_register,       // mov r, r
    alu_register,        // add/or/and/sub/xor/cmp/adc/sbb r, r
    alu_immediate,       // the same with an immediate
    shift_immediate,     // rol..sar r, imm
    shift_one,           // rol..sar r, 1
    shift_cl,            // rol..sar r, cl
    increment,           // inc/dec r
    out_dx,              // out dx, al/ax/eax
    jump_conditional,    // jcc rel8
    jump,                // jmp rel8
    far_return,          // retf
    near_return,         // ret
    nop,
    other_memory,        // a known form with a memory operand that is not a store of an immediate
};

struct Instruction {
    uint32_t offset = 0;          // from the start of the code
    uint32_t length = 1;
    InstructionClass kind = InstructionClass::unknown;
    bool operand_size_prefix = false;
    uint8_t operand_bytes = 0;    // 1, 2 or 4: the size of a store or register operand
    bool has_displacement = false;
    int32_t displacement = 0;     // of a memory operand, sign-extended as the processor does
    uint8_t memory_base = 0;      // the r/m field of a memory operand (5 is [di])
    bool memory_absolute = false; // [disp16] with no register
    uint32_t immediate = 0;
    uint32_t jump_target = 0;     // offset a jump goes to when taken
    std::string text;             // "mov word [di+0x80], 0x0201", "db 0x0f"
};

// The instruction at offset of code[0..size); never reads past size.
Instruction decode_instruction(const uint8_t* code, size_t size, uint32_t offset);

// "C7 85 80 00 01 02": the instruction's bytes in hex.
std::string instruction_bytes(const uint8_t* code, const Instruction& instruction);
