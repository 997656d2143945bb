/*
 * Loads a .COM file into guest memory and drives the emulated CPU until the program ends, is
 * stopped or uses up its budget. run_com_program allocates the block, writes the PSP and the
 * image, and leaves the running to run_program_code, which works in slices. The single program
 * record links that loop to the ways out: dos_program_end marks a normal end, program_stop_hook
 * records other stops. Cleanup comes after the loop and reads the saved vectors from the PSP
 * before the block is freed.
 */
#include "com_program.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "cpu.h"
#include "dos.h"
#include "dos_files.h"
#include "dos_services.h"
#include "memory.h"
#include "program_context.h"
#include "run_control.h"

namespace {

constexpr uint16_t PSP_SIZE = 0x100;
constexpr uint16_t PSP_INT_20H = 0x00;
constexpr uint16_t PSP_MEMORY_TOP = 0x02;
constexpr uint16_t PSP_SAVED_VECTORS = 0x0A;  // 22h, 23h, 24h
constexpr uint16_t PSP_COMMAND_TAIL = 0x80;
constexpr size_t MAX_COMMAND_TAIL = 126;
constexpr uint16_t PROGRAM_START = 0x100;
constexpr uint16_t STACK_TOP = 0xFFFE;
constexpr uint32_t SEGMENT_SIZE = 0x10000;
constexpr size_t MAX_COM_SIZE = SEGMENT_SIZE - PSP_SIZE - 2;  // the stack's zero word above it
constexpr uint32_t PROGRAM_MAX_PARAGRAPHS = 0xFFFF;
constexpr int FIRST_SAVED_VECTOR = 0x22;
constexpr int SAVED_VECTOR_COUNT = 3;
constexpr uint64_t RUN_SLICE = DEFAULT_INSTRUCTION_BUDGET;

struct RunningProgram {
    bool running = false;
    bool ended_itself = false;
    bool stopped = false;
    int status = 0;
    std::string message;
};
RunningProgram program;

// While the program runs: a stop that is not its own end is a fatal stop of it.
void program_stop_hook(int status, const char* message) {
    if (program.ended_itself) return;
    program.stopped = true;
    program.status = status;
    program.message = message;
}

ComProgramRun not_loaded(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    return {false, false, 1, message};
}

void write_psp(uint16_t psp, uint32_t paragraphs, const std::string& command_tail) {
    for (uint16_t i = 0; i < PSP_SIZE; ++i) pokeb(psp, i, 0);
    pokeb(psp, PSP_INT_20H, 0xCD);
    pokeb(psp, PSP_INT_20H + 1, 0x20);
    poke(psp, PSP_MEMORY_TOP, uint16_t(psp + paragraphs));
    for (int i = 0; i < SAVED_VECTOR_COUNT; ++i) {
        // Each vector takes four bytes, offset first: 23h is i = 1, so its offset goes to 0Eh and
        // its segment to 10h.
        far_ptr vector = interrupt_vector(FIRST_SAVED_VECTOR + i);
        poke(psp, uint16_t(PSP_SAVED_VECTORS + 4 * i), vector.offset);
        poke(psp, uint16_t(PSP_SAVED_VECTORS + 4 * i + 2), vector.segment);
    }
    // 126 characters fill 81h to FEh, which leaves FFh, the last byte of the PSP, for the CR. The
    // length byte does not count the CR: a tail of 3 has its CR at 84h.
    std::string tail = command_tail.substr(0, MAX_COMMAND_TAIL);
    pokeb(psp, PSP_COMMAND_TAIL, uint8_t(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) pokeb(psp, uint16_t(PSP_COMMAND_TAIL + 1 + i), uint8_t(tail[i]));
    pokeb(psp, uint16_t(PSP_COMMAND_TAIL + 1 + tail.size()), '\r');
}

void restore_saved_vectors(uint16_t psp) {
    // Takes the values from guest memory, so the block must still be allocated, and whatever the
    // program wrote to these PSP fields is what gets installed.
    for (int i = 0; i < SAVED_VECTOR_COUNT; ++i)
        set_interrupt_vector(FIRST_SAVED_VECTOR + i, MK_FP(peek(psp, uint16_t(PSP_SAVED_VECTORS + 4 * i + 2)),
                                                           peek(psp, uint16_t(PSP_SAVED_VECTORS + 4 * i))));
}

// Why a slice of the run ended, when the program can go no further.
std::string failed_slice(const RunOutcome& outcome) {
    char message[80];
    switch (outcome.result) {
    case RunResult::unsupported_opcode:
        std::snprintf(message, sizeof message, "unsupported instruction %02X at %04X:%04X\n", outcome.opcode,
                      outcome.cs, outcome.ip);
        return message;
    case RunResult::returned: return "program returned to the machine\n";
    default: return "program did not end\n";
    }
}

void run_program_code(CpuState& regs, uint64_t budget) {
    uint64_t remaining = budget;
    while (!program.ended_itself && !program.stopped) {
        // A budget of 0 gives full slices without end; otherwise the last slice shrinks to what is
        // left, so with 10 instructions remaining the slice is 10.
        uint64_t slice = budget == 0 || remaining > RUN_SLICE ? RUN_SLICE : remaining;
        RunOutcome outcome = cpu_run(regs, slice);
        // Clamped at zero, since wrapping the unsigned count would give a nearly endless budget.
        if (budget != 0) remaining -= outcome.instructions < remaining ? outcome.instructions : remaining;
        if (outcome.result == RunResult::stopped) continue;
        bool out_of_budget = budget != 0 && remaining == 0;
        // A halt with interrupts disabled falls through to the stop below, as no maskable
        // interrupt could wake the CPU. So does a halt with the budget spent.
        if (outcome.result == RunResult::halted && (regs.eflags & FLAG_IF) && !out_of_budget) {
            service_point();  // HLT waits for the next interrupt
            continue;
        }
        if (outcome.result == RunResult::budget_exhausted && !out_of_budget) continue;
        machine_stop(1, failed_slice(outcome).c_str());
    }
}

}  // namespace

bool dos_program_running() { return program.running; }

void dos_program_end(int status) {
    // Must precede machine_stop: program_stop_hook sees the flag and leaves this status alone.
    program.ended_itself = true;
    program.status = status;
    machine_stop(status, "");  // ends the run of guest code at once
}

ComProgramRun run_com_program(const std::string& path, const std::string& command_tail, uint64_t budget) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return not_loaded(path + ": cannot open the program\n");
    std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), {});
    if (code.size() > MAX_COM_SIZE) return not_loaded(path + ": too large for a .COM program\n");
    uint32_t paragraphs = uint32_t(farcoreleft() / 16);
    if (paragraphs > PROGRAM_MAX_PARAGRAPHS) paragraphs = PROGRAM_MAX_PARAGRAPHS;
    // Less than 64 KB (4096 paragraphs) is refused, because the stack sits at the top of a full
    // segment. The cap above keeps the request within FFFF0h bytes.
    far_ptr block = paragraphs * 16 >= SEGMENT_SIZE ? farmalloc(paragraphs * 16ul) : far_ptr{};
    if (is_null(block)) return not_loaded(path + ": not enough memory for a .COM program\n");

    const uint16_t psp = block.segment;
    write_psp(psp, paragraphs, command_tail);
    copy_to_guest(linear_address(psp, PROGRAM_START), code.data(), code.size());
    // A near RET pops this zero and jumps to PSP:0000, where write_psp put the INT 20h.
    poke(psp, STACK_TOP, 0);
    CpuState regs;
    regs.sregs[CS] = regs.sregs[DS] = regs.sregs[ES] = regs.sregs[SS] = psp;
    regs.eip = PROGRAM_START;
    regs.regs[ESP] = STACK_TOP;
    regs.eflags = 0x0002 | FLAG_IF;

    const StopHook outer_hook = machine_stop_hook();
    machine_set_stop_hook(program_stop_hook);
    program = {};
    program.running = true;
    dos_catch_break_signal();
    run_program_code(regs, budget);
    program.running = false;
    machine_set_stop_hook(outer_hook);
    run_control_clear_stop_request();

    restore_saved_vectors(psp);
    dos_close_files();
    farfree(block);
    // Flushed first so that the program's buffered output precedes the failure message.
    std::fflush(stdout);
    if (!program.ended_itself) std::fputs(program.message.c_str(), stderr);
    return {true, program.ended_itself, program.status, program.message};
}
