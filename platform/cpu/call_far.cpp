// Far calls from native code into guest code, ending at the ROM stop stub.
#include <cstdio>

#include "cpu.h"
#include "cpu_internal.h"
#include "cpu_run_state.h"
#include "fast_image.h"
#include "run_control.h"

namespace {

uint64_t call_budget = DEFAULT_INSTRUCTION_BUDGET;

// SS:SP 0:0 asks for the platform stack; a call made while guest code on
// that stack is running (from a native handler) goes below the running frame.
void choose_stack(CpuState& regs) {
    if (regs.sregs[SS] != 0 || sp16(regs) != 0) return;
    uint16_t sp = PLATFORM_STACK_TOP;
    const CpuState* outer = innermost_run();
    if (outer && outer->sregs[SS] == PLATFORM_STACK_SEGMENT) sp = uint16_t(sp16(*outer) & ~1u);
    regs.sregs[SS] = PLATFORM_STACK_SEGMENT;
    set_reg16(regs, ESP, sp);
}

}  // namespace

void cpu_set_call_budget(uint64_t budget) { call_budget = budget ? budget : DEFAULT_INSTRUCTION_BUDGET; }

void call_far(far_ptr entry, CpuState& regs) {
    // A platform call like any other: a loop that only blits still sees time, keys and the window.
    service_point();
    choose_stack(regs);
    far_ptr stop = stop_stub_address();
    push_unchecked<16>(regs, stop.segment);
    push_unchecked<16>(regs, stop.offset);
    regs.sregs[CS] = entry.segment;
    regs.eip = entry.offset;
    uint64_t remaining = call_budget;
    // Image code runs in its fast form as far as that is proven exact; the interpreter does the rest.
    if (fast_image_run(regs, remaining) != FastRun::go_on) return;
    for (;;) {
        RunOutcome outcome = cpu_run(regs, remaining);
        remaining -= outcome.instructions < remaining ? outcome.instructions : remaining;
        switch (outcome.result) {
            case RunResult::returned:
            case RunResult::stopped:
                return;
            case RunResult::unsupported_opcode: {
                char message[64];
                std::snprintf(message, sizeof message, "unsupported instruction %02X at %04X:%04X\n", outcome.opcode,
                              outcome.cs, outcome.ip);
                machine_stop(1, message);
                return;
            }
            case RunResult::halted:
                // HLT waits for an interrupt: with IF clear none can come.
                if ((regs.eflags & FLAG_IF) && remaining > 0) {
                    service_point();
                    --remaining;
                    continue;
                }
                [[fallthrough]];
            case RunResult::budget_exhausted:
                machine_stop(1, "image did not return\n");
                return;
        }
    }
}
