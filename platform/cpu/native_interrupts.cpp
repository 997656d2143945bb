// Interrupts raised from native code: a native handler is called directly,
// a guest handler runs in the interpreter on a slice of the platform stack.
#include <cstdio>
#include <cstring>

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

// The interrupt frame: IP, CS and FLAGS upwards from SS:SP.
constexpr uint16_t FRAME_BYTES = 6;

// Where the frame lies when it fits in one page without SP wrapping, else
// NO_PLAIN_FRAME. Such a frame is stored and loaded a word at a time straight
// in memory, as the word accesses would do it; any other takes them one by one.
constexpr uint32_t NO_PLAIN_FRAME = ~0u;
uint32_t frame_within_page(uint16_t ss, uint16_t sp) {
    if (sp > 0x10000 - FRAME_BYTES) return NO_PLAIN_FRAME;
    const uint32_t low = linear_address(ss, sp);
    return (low & 0xFFF) <= 0x1000 - FRAME_BYTES ? low : NO_PLAIN_FRAME;
}

void store_word(uint32_t address, uint16_t value) { std::memcpy(memory_bytes + address, &value, 2); }
uint16_t load_word(uint32_t address) {
    uint16_t value;
    std::memcpy(&value, memory_bytes + address, 2);
    return value;
}

// As INT pushes it: FLAGS, then CS, then IP. On plain RAM (no flag: nothing
// logs, no decoded code, no device) the order of the stores cannot be seen.
void push_frame(CpuState& cpu, uint16_t flags, far_ptr return_address) {
    const uint16_t sp = uint16_t(reg16(cpu, ESP) - FRAME_BYTES);
    const uint32_t low = reg16(cpu, ESP) >= FRAME_BYTES ? frame_within_page(cpu.sregs[SS], sp) : NO_PLAIN_FRAME;
    if (low == NO_PLAIN_FRAME || page_flags[low >> PAGE_SHIFT] != 0) {
        push16(cpu, flags);
        push16(cpu, return_address.segment);
        push16(cpu, return_address.offset);
        return;
    }
    store_word(low + 4, flags);
    store_word(low + 2, return_address.segment);
    store_word(low, return_address.offset);
    // SP did not wrap: ESP moves whole. One 32-bit store, so that the 32-bit
    // reads of ESP that follow are not held up behind a 16-bit one.
    cpu.regs[ESP] -= FRAME_BYTES;
}

// The stub's IRET: IP and CS off the stack (a changed return address means
// nothing to native code), then FLAGS' low half.
void pop_frame(CpuState& cpu) {
    const uint32_t low = frame_within_page(cpu.sregs[SS], reg16(cpu, ESP));
    uint16_t flags;
    if (low == NO_PLAIN_FRAME || (page_flags[low >> PAGE_SHIFT] & PAGE_VGA)) {
        pop16(cpu);
        pop16(cpu);
        flags = pop16(cpu);
    } else {
        flags = load_word(low + 4);
        const uint32_t esp = cpu.regs[ESP];
        cpu.regs[ESP] = uint16_t(esp) + FRAME_BYTES <= 0xFFFF ? esp + FRAME_BYTES : esp & 0xFFFF0000u;  // as set_reg16, whole
    }
    cpu.eflags = (cpu.eflags & 0xFFFF0000u) | flags;
}

void call_native_handler(NativeHandler handler, CpuState& cpu) {
    push_frame(cpu, uint16_t(cpu.eflags), stop_stub_address());
    cpu.eflags &= ~uint32_t(FLAG_IF | FLAG_TF);
    call_native_from_native(handler, cpu);
    pop_frame(cpu);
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

// The vector table is read on every interrupt; only the search for the
// handler behind a stub is saved: a stub never moves and never changes its
// handler, so the last one found holds for as long as a vector names it.
far_ptr last_stub = {0, 0};
NativeHandler last_stub_handler = nullptr;
NativeHandler native_handler_for(far_ptr target) {
    if (last_stub_handler && target == last_stub) return last_stub_handler;
    NativeHandler handler = native_handler_at(target);
    if (handler) {
        last_stub = target;
        last_stub_handler = handler;
    }
    return handler;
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

    if (NativeHandler handler = native_handler_for(target)) call_native_handler(handler, cpu);
    else run_guest_handler(vector, cpu);

    --interrupt_depth;
    machine_set_interrupts_enabled(caller_interrupts);
    cpu.sregs[SS] = caller_ss;
    cpu.regs[ESP] = caller_esp;
}

void cpu_interrupts_reset() { interrupt_depth = 0; }
