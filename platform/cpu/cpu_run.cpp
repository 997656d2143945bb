// The run loop: hardware interrupts between instructions, the decoded
// instruction from the cache, its handler, and the one path by which faults,
// stops and errors leave an instruction.
#include "cpu_cache.h"
#include "cpu_internal.h"
#include "cpu_run_state.h"
#include "cpu_store_run.h"
#include "pic.h"
#include "run_control.h"

namespace {

CpuState machine_registers;

// What an instruction's extra guest time leaves of the budget.
uint64_t charge(uint64_t remaining) {
    uint64_t taken = charged_time < remaining ? charged_time : remaining;
    charged_time = 0;
    return remaining - taken;
}

constexpr int MAX_NESTED_RUNS = 64;
CpuState* active_runs[MAX_NESTED_RUNS];
int active_run_count = 0;

// Keeps the list of running register files for call_far's stack choice.
struct ActiveRun {
    bool entered;
    explicit ActiveRun(CpuState& cpu) : entered(active_run_count < MAX_NESTED_RUNS) {
        if (entered) active_runs[active_run_count++] = &cpu;
    }
    ~ActiveRun() {
        if (entered) --active_run_count;
    }
};

}  // namespace

CpuState& cpu_registers() { return machine_registers; }

void cpu_reset() {
    code_cache_flush();
    machine_registers = CpuState{};
    cpu_set_call_budget(0);
    cpu_interrupts_reset();
    charged_time = 0;
}

bool cpu_runs_nested_too_deep() { return active_run_count >= MAX_NESTED_RUNS; }

uint64_t charged_time = 0;

const CpuState* innermost_run() { return active_run_count > 0 ? active_runs[active_run_count - 1] : nullptr; }

namespace {
// A frame word that straddles the stack's end wraps within the segment
// (where a real processor would shut down).
void push_frame_word(CpuState& cpu, uint16_t value) {
    uint16_t sp = uint16_t(sp16(cpu) - 2);
    set_reg16(cpu, ESP, sp);
    mem_write8(stack_linear(cpu, sp), uint8_t(value));
    mem_write8(stack_linear(cpu, uint16_t(sp + 1)), uint8_t(value >> 8));
}
}  // namespace

void dispatch_interrupt(CpuState& cpu, uint8_t vector, uint16_t return_ip) {
    push_frame_word(cpu, uint16_t(cpu.eflags));
    push_frame_word(cpu, cpu.sregs[CS]);
    push_frame_word(cpu, return_ip);
    cpu.eflags &= ~(FLAG_IF | FLAG_TF);
    cpu.eip = mem_read16(uint32_t(vector) * 4);
    cpu.sregs[CS] = mem_read16(uint32_t(vector) * 4 + 2);
}

void cpu_interrupt(CpuState& cpu, uint8_t vector, uint16_t return_ip) { dispatch_interrupt(cpu, vector, return_ip); }

RunOutcome cpu_run(CpuState& cpu, uint64_t budget) {
    RunOutcome outcome;
    if (active_run_count >= MAX_NESTED_RUNS) {
        outcome.result = RunResult::stopped;  // guest code re-entering native code without end
        outcome.cs = cpu.sregs[CS];
        outcome.ip = ip16(cpu);
        return outcome;
    }
    ActiveRun active(cpu);
    Decoded scratch;
    uint64_t remaining = budget;
    for (;;) {
        if (remaining == 0) [[unlikely]] {
            outcome.result = RunResult::budget_exhausted;
            break;
        }
        if (pic_interrupt_requested && !cpu.interrupt_shadow && (cpu.eflags & FLAG_IF)) [[unlikely]] {
            int vector = pic_acknowledge();
            if (vector >= 0) dispatch_interrupt(cpu, uint8_t(vector), ip16(cpu));
        }
        cpu.interrupt_shadow = false;
        uint16_t ip = ip16(cpu);
        const uint16_t cs = cpu.sregs[CS];
        const Decoded* d = &decoded_at(cs, ip, scratch);
        const uint32_t linear = ((uint32_t(cs) << 4) + ip) & ADDRESS_MASK;
        const DecodedPage* page = d == &scratch ? nullptr : decoded_pages[linear >> PAGE_SHIFT];
        uint32_t page_offset = linear & ((1u << PAGE_SHIFT) - 1);
        int step;
        // Straight-line code: the next instruction is the entry `length`
        // further on in the same page, so the loop carries no dependency
        // through CS:IP in memory. Anything else goes round the outer loop.
        for (;;) {
            if (d->run_count > 1 && remaining >= d->run_count && page) {
                StoreRunResult run = execute_store_run(cpu, *page, page_offset, ip);
                remaining -= run.executed;
                ip = run.ip;
                step = run.step;
                break;
            }
            const uint32_t length = d->length;
            const uint16_t next_ip = uint16_t(ip + length);
            cpu.eip = next_ip;
            step = d->handler(cpu, *d);
            --remaining;
            if (step != STEP_OK || remaining == 0 || pic_interrupt_requested) [[unlikely]] break;
            const uint32_t next_offset = page_offset + length;
            if (!page || next_offset >= (1u << PAGE_SHIFT) || next_ip == 0) [[unlikely]] break;
            const Decoded* next = cached_at(*page, next_offset);
            if (!next || uint32_t(next_ip) + next->length > 0x10000u) [[unlikely]] break;
            d = next;
            ip = next_ip;
            page_offset = next_offset;
        }
        if (step == STEP_OK || step == STEP_BRANCH) [[likely]] continue;
        if (step & STEP_FAULT) {
            cpu.eip = ip;
            remaining = charge(remaining);  // the iterations a repeated instruction completed
            dispatch_interrupt(cpu, uint8_t(step), ip);
            continue;
        }
        if (step == STEP_CHARGED) {
            remaining = charge(remaining);
            continue;
        }
        if (step == STEP_NATIVE) {
            remaining = call_native_from_guest(uint16_t(d->imm), cpu, remaining);
            if (!machine_stop_requested()) continue;
            step = STEP_STOPPED;
        }
        if (step == STEP_SHADOW) {
            cpu.interrupt_shadow = true;
            continue;
        }
        if (step == STEP_HALT) {
            outcome.result = RunResult::halted;
        } else if (step == STEP_STOP_STUB) {
            cpu.eip = ip;
            outcome.result = RunResult::returned;
        } else if (step == STEP_STOPPED) {
            charged_time = 0;
            outcome.result = RunResult::stopped;
        } else {
            cpu.eip = ip;
            outcome.result = RunResult::unsupported_opcode;
            outcome.opcode = (d->flags & DECODED_TWO_BYTE) ? 0x0F : d->opcode;
            ++remaining;  // the instruction did not execute
        }
        break;
    }
    const uint64_t executed = budget - remaining;
    outcome.cs = cpu.sregs[CS];
    outcome.ip = ip16(cpu);
    outcome.instructions = executed;
    return outcome;
}

RunOutcome cpu_step(CpuState& cpu) { return cpu_run(cpu, 1); }
