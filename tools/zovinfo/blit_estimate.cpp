/*
 * Walks a precompiled image along the path it would execute at a given x and adds up 386 and 486
 * clocks side by side. Each step decodes one instruction, prices it from the table plus extras for
 * prefixes, jumps and misaligned stores, then goes on to the next offset or the jump's target
 * until the far return. Bus writes to the video card are counted apart and do not enter the clock
 * sums. The image analysis has to be done first, since it tells whether the bytes are an image and
 * whether it is planar. The assumption lines are formatted from the same constants.
 */
#include "blit_estimate.h"

#include <cstdio>

#include "disassembler.h"

namespace {

// Clocks of the forms images execute, real mode, from Intel's 80386 and
// 80486 programmer's references (best case: operands aligned, memory with
// no wait states, the instruction already fetched).
struct FormClocks {
    InstructionClass kind;
    const char* form;
    uint32_t i386, i486;
};
// A kind without a row here ends the estimate with an error, except the conditional jump, whose
// cost depends on whether it is taken.
constexpr FormClocks FORM_CLOCKS[] = {
    {InstructionClass::store_immediate, "mov mem,imm", 2, 1},
    {InstructionClass::alu_register, "add r16,r16", 2, 1},
    {InstructionClass::move_register, "mov r,r", 2, 1},
    {InstructionClass::move_immediate, "mov r,imm", 2, 1},
    {InstructionClass::alu_immediate, "and/cmp r8,imm", 2, 1},
    {InstructionClass::shift_immediate, "shr r16,imm", 3, 2},
    {InstructionClass::shift_one, "rol r8,1", 3, 3},
    {InstructionClass::shift_cl, "rol r8,cl", 3, 3},
    {InstructionClass::increment, "inc r16", 2, 1},
    {InstructionClass::out_dx, "out dx,al/ax", 11, 16},
    {InstructionClass::far_return, "retf", 18, 13},
    {InstructionClass::nop, "nop", 3, 1},
};
// The extras, 386 / 486.
constexpr uint32_t PREFIX_CLOCKS[2] = {0, 1};          // the 66h operand-size prefix
constexpr uint32_t CROSSING_CLOCKS[2] = {2, 3};        // a store across a 4-byte boundary: a second bus cycle
constexpr uint32_t JUMP_TAKEN_CLOCKS[2] = {7, 3};      // jcc rel8 taken (386: plus m, the next instruction's components)
constexpr uint32_t JUMP_NOT_TAKEN_CLOCKS[2] = {3, 1};
constexpr uint32_t ISA_WORD = 2;                        // the VGA card's 16-bit data path

// Returns null for a kind without a row; the caller has to rule out a conditional jump before it
// treats that as an error.
const FormClocks* clocks_of(InstructionClass kind) {
    for (const FormClocks& entry : FORM_CLOCKS)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

// 386 "m": the components (bytes of opcode, ModR/M, displacement and immediate) of the jump's target.
uint32_t components_at(const uint8_t* image, size_t size, uint32_t offset) {
    // The 66h prefix is part of the length but not a component. The subtraction cannot go below
    // zero: a decoded prefix means a length of at least 2, and past the end both are 0.
    Instruction next = decode_instruction(image, size, offset);
    return next.length - (next.operand_size_prefix ? 1 : 0);
}

// A word at address 3 crosses (3 + 2 > 4), a word at address 2 does not (2 + 2 = 4).
bool crosses_doubleword(uint32_t address, uint32_t bytes) { return address % 4 + bytes > 4; }

// Last word touched minus first word touched, plus one: 4 bytes at address 3 touch words 1 to 3,
// so 3 writes. bytes must be at least 1.
uint32_t bus_writes(uint32_t address, uint32_t bytes) { return (address + bytes - 1) / ISA_WORD - address / ISA_WORD + 1; }

}  // namespace

BlitEstimate estimate_blit(const uint8_t* image, size_t size, const ImageAnalysis& a, const EstimateSettings& settings) {
    BlitEstimate e;
    if (!a.is_image) {
        e.error = "not an image";
        return e;
    }
    const uint32_t start_plane = settings.x % 4;
    uint32_t plane = 0;            // the image plane whose header ran last
    bool past_wrap = false;        // inc si has run: planes after the wrap lie one byte right
    uint32_t offset = 0;
    // The guard bounds the walk when a jump leads backwards. Running off the end stops sooner,
    // because the decoder then returns an unknown instruction, which has no clocks.
    for (uint32_t guard = 0; guard <= size; ++guard) {
        Instruction in = decode_instruction(image, size, offset);
        const FormClocks* clocks = clocks_of(in.kind);
        uint32_t next = offset + in.length;
        ++e.instructions;
        uint32_t cost[2] = {0, 0};
        if (clocks) cost[0] = clocks->i386, cost[1] = clocks->i486;
        // Tested before the missing clocks, as this kind has no row. With start plane 3 the first
        // jump falls through, (3 + 1) % 4 being 0, and the later planes are past the wrap; with
        // start plane 0 all three headers jump.
        if (in.kind == InstructionClass::jump_conditional) {
            // The plane header's jne skips inc si unless the plane bit has come back to plane 0.
            ++plane;
            bool taken = (start_plane + plane) % 4 != 0;
            if (!taken) past_wrap = true;
            cost[0] = taken ? JUMP_TAKEN_CLOCKS[0] + components_at(image, size, in.jump_target) : JUMP_NOT_TAKEN_CLOCKS[0];
            cost[1] = taken ? JUMP_TAKEN_CLOCKS[1] : JUMP_NOT_TAKEN_CLOCKS[1];
            if (taken) next = in.jump_target;
        } else if (!clocks) {
            e.error = "the code holds an instruction the estimate has no clocks for at offset " + std::to_string(offset);
            return e;
        }
        for (int p = 0; p < 2; ++p) cost[p] += in.operand_size_prefix ? PREFIX_CLOCKS[p] : 0;
        if (in.kind == InstructionClass::store_immediate) {
            ++e.stores;
            // Four planar pixels share one byte address, hence x / 4: at x = 7 a store with
            // displacement 0 goes to 1 before the wrap and to 2 after it. Row steps are not
            // followed, so the address counts from the start of the row, which keeps the alignment
            // right for a row pitch that is a multiple of 4.
            uint32_t address = a.planar ? settings.x / 4 + uint32_t(in.displacement) + (past_wrap ? 1 : 0)
                                        : settings.x + uint32_t(in.displacement);
            e.video_writes += bus_writes(address, in.operand_bytes);
            if (crosses_doubleword(address, in.operand_bytes)) {
                for (int p = 0; p < 2; ++p) {
                    cost[p] += CROSSING_CLOCKS[p];
                    ++e.processors[p].crossing_stores;
                }
            }
        }
        // Added before the test for the far return, so that the return's own clocks are in the
        // sum.
        for (int p = 0; p < 2; ++p) e.processors[p].clocks += cost[p];
        if (in.kind == InstructionClass::far_return) {
            e.ok = true;
            return e;
        }
        offset = next;
    }
    e.error = "no far return on the executed path";
    return e;
}

std::vector<std::string> estimate_assumptions(const EstimateSettings& settings) {
    std::vector<std::string> lines;
    std::string forms = "clocks (80386DX/80486DX, real mode, best case):";
    for (const FormClocks& entry : FORM_CLOCKS) {
        if (entry.kind == InstructionClass::nop) continue;  // padding is never executed
        char text[48];
        std::snprintf(text, sizeof text, " %s %u/%u,", entry.form, entry.i386, entry.i486);
        forms += text;
    }
    lines.push_back(forms);
    char text[200];
    std::snprintf(text, sizeof text, "66h prefix +%u/+%u; jne taken %u+m/%u, not taken %u/%u (m: the target's bytes);",
                  PREFIX_CLOCKS[0], PREFIX_CLOCKS[1], JUMP_TAKEN_CLOCKS[0], JUMP_TAKEN_CLOCKS[1],
                  JUMP_NOT_TAKEN_CLOCKS[0], JUMP_NOT_TAKEN_CLOCKS[1]);
    lines.push_back(text);
    std::snprintf(text, sizeof text, "a store that crosses a 4-byte boundary +%u/+%u (a second bus cycle);",
                  CROSSING_CLOCKS[0], CROSSING_CLOCKS[1]);
    lines.push_back(text);
    lines.push_back("memory with no wait states, code already fetched or cached, retf's refetch not counted;");
    lines.push_back("the image alone: the host's far call and register saving are not counted;");
    // Clocks divided by MHz give microseconds, times 1000 nanoseconds: 24 clocks at 33 MHz print
    // as 727 ns.
    std::snprintf(text, sizeof text,
                  "video: a 16-bit ISA VGA card, one bus write per 16-bit word a store touches, %u clocks each "
                  "(%.0f ns at %.0f MHz), not overlapped with the instructions.",
                  settings.write_clocks, settings.write_clocks * 1000.0 / ESTIMATE_MHZ, ESTIMATE_MHZ);
    lines.push_back(text);
    return lines;
}
