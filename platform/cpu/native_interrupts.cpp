// Interrupts raised from native code: a native handler is called directly,
// a guest handler runs in the interpreter on a slice of the platform stack.
#include <cstdio>

#include "cpu.h"
#include "cpu_run_state.h"
#include "run_control.h"

namespace {

// Guest handlers reached from native code run on their own part of the
// platform stack, below the part call_far uses, one slice per nesting level.
constexpr uint16_t INTERRUPT_STACK_TOP = 0x7FFE;
constexpr uint16_t INTERRUPT_STACK_SLICE = 0x0800;
constexpr int MAX_INTERRUPT_DEPTH = 12;
int interrupt_depth = 0;

// An interrupt handler is short: a tenth of a far call's budget is plenty.
constexpr uint64_t INTERRUPT_HANDLER_BUDGET = DEFAULT_INSTRUCTION_BUDGET / 10;

void push16(CpuState& cpu, uint16_t value) {
    set_reg16(cpu, ESP, uint16_t(reg16(cpu, ESP) - 2));
    mem_write16(linear_address(cpu.sregs[SS], reg16(cpu, ESP)), value);
}

uint16_t pop16(CpuState& cpu) {
    uint16_t value = mem_read16(linear_address(cpu.sregs[SS], reg16(cpu, ESP)));
    set_reg16(cpu, ESP, uint16_t(reg16(cpu, ESP) + 2));
    return value;
}

void call_native_handler(NativeHandler handler, CpuState& cpu) {
    const far_ptr stop = stop_stub_address();
    push16(cpu, uint16_t(cpu.eflags));
    push16(cpu, stop.segment);
    push16(cpu, stop.offset);
    cpu.eflags &= ~uint32_t(FLAG_IF | FLAG_TF);
    call_native_from_native(handler, cpu);
    // The stub's IRET; a changed return address means nothing to native code.
    pop16(cpu);
    pop16(cpu);
    cpu.eflags = (cpu.eflags & 0xFFFF0000u) | pop16(cpu);
}

void report_failed_run(const RunOutcome& outcome) {
    char message[80];
    switch (outcome.result) {
    case RunResult::returned:
    case RunResult::stopped:
        return;
    case RunResult::unsupported_opcode:
        std::snprintf(message, sizeof message, "unsupported instruction %02X at %04X:%04X\n", outcome.opcode,
                      outcome.cs, outcome.ip);
        break;
    case RunResult::halted:
    case RunResult::budget_exhausted:
        std::snprintf(message, sizeof message, "interrupt handler did not return\n");
        break;
    }
    machine_stop(1, message);
}

void run_guest_handler(uint8_t vector, CpuState& cpu) {
    const far_ptr stop = stop_stub_address();
    cpu.sregs[CS] = stop.segment;
    cpu_interrupt(cpu, vector, stop.offset);
    uint64_t outer_reserve = call_reserve;  // the handler waits within its own budget
    call_reserve = 0;
    RunOutcome outcome = cpu_run(cpu, INTERRUPT_HANDLER_BUDGET);
    call_reserve = outer_reserve;
    report_failed_run(outcome);
}

}  // namespace

void cpu_raise_interrupt(uint8_t vector, CpuState& cpu) {
    far_ptr target = interrupt_vector(vector);
    if (target == DEFAULT_IRET_ADDRESS) return;  // IRET gives back the flags it found
    if (interrupt_depth >= MAX_INTERRUPT_DEPTH) {
        machine_stop(1, "interrupts nested too deeply\n");
        return;
    }
    const uint16_t caller_ss = cpu.sregs[SS];
    const uint32_t caller_esp = cpu.regs[ESP];
    const bool caller_interrupts = machine_interrupts_enabled();
    cpu.sregs[SS] = PLATFORM_STACK_SEGMENT;
    set_reg16(cpu, ESP, uint16_t(INTERRUPT_STACK_TOP - interrupt_depth * INTERRUPT_STACK_SLICE));
    cpu.eflags = caller_interrupts ? (cpu.eflags | FLAG_IF) : (cpu.eflags & ~uint32_t(FLAG_IF));
    machine_set_interrupts_enabled(false);
    ++interrupt_depth;

    if (NativeHandler handler = native_handler_at(target)) call_native_handler(handler, cpu);
    else run_guest_handler(vector, cpu);

    --interrupt_depth;
    machine_set_interrupts_enabled(caller_interrupts);
    cpu.sregs[SS] = caller_ss;
    cpu.regs[ESP] = caller_esp;
}

void cpu_interrupts_reset() { interrupt_depth = 0; }
