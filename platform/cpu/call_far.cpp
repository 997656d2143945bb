// Far calls from native code into guest code, ending at the ROM stop stub.
#include <cstdio>

#include "cpu.h"
#include "cpu_internal.h"
#include "cpu_run_state.h"
#include "fast_image.h"
#include "run_control.h"

namespace {

uint64_t call_budget = DEFAULT_INSTRUCTION_BUDGET;
int images_running = 0;  // call_image calls in progress

// Keeps an outer far call's reserve while an inner one runs.
struct FarCallScope {
    uint64_t outer = call_reserve;
    FarCallScope() { ++far_calls_running; }
    ~FarCallScope() {
        call_reserve = outer;
        --far_calls_running;
    }
};

// A far call runs in slices of guest time; between two, a pending break ends it.
constexpr uint64_t BREAK_SLICE = GUEST_TIME_PER_SECOND / 20;
// What one HLT waiting for an interrupt takes: a BIOS timer tick comes every 55 ms.
constexpr uint64_t HALT_WAIT = GUEST_TIME_PER_SECOND / 1000;

void stop_at(const char* what, uint16_t cs, uint16_t ip) {
    char message[80];
    std::snprintf(message, sizeof message, "%s at %04X:%04X\n", what, cs, ip);
    machine_stop(1, message);
}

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

uint64_t call_reserve = 0;
int far_calls_running = 0;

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
    FarCallScope scope;
    uint64_t remaining = call_budget;
    // Image code runs in its fast form as far as that is proven exact, within
    // the first slice; the interpreter does the rest of that slice and on.
    uint64_t fast_done = remaining < BREAK_SLICE ? remaining : BREAK_SLICE;
    uint64_t fast_left = fast_done;
    if (fast_image_run(regs, fast_left) != FastRun::go_on) return;
    fast_done -= fast_left;
    for (;;) {
        uint64_t slice = remaining < BREAK_SLICE ? remaining : BREAK_SLICE;
        call_reserve = remaining - slice;
        slice -= fast_done;
        fast_done = 0;
        RunOutcome outcome = cpu_run(regs, slice);
        remaining = call_reserve + slice - (outcome.instructions < slice ? outcome.instructions : slice);
        switch (outcome.result) {
            case RunResult::returned:
            case RunResult::stopped:
                return;
            case RunResult::unsupported_opcode: {
                char what[32];
                std::snprintf(what, sizeof what, "unsupported instruction %02X", outcome.opcode);
                stop_at(what, outcome.cs, outcome.ip);
                return;
            }
            case RunResult::halted:
                // HLT waits for an interrupt: with IF clear none can come.
                if ((regs.eflags & FLAG_IF) && remaining > 0 && !run_control_break_pending()) {
                    service_point();
                    remaining -= remaining < HALT_WAIT ? remaining : HALT_WAIT;
                    continue;
                }
                [[fallthrough]];
            case RunResult::budget_exhausted:
                if (run_control_break_pending()) {
                    stop_at("image stopped by a break", outcome.cs, outcome.ip);
                    return;
                }
                if (remaining > 0) continue;  // the end of a slice
                machine_stop(1, "image did not return\n");
                return;
        }
    }
}

void call_image(far_ptr image, CpuState& regs) {
    struct ImageScope {
        ImageScope() { ++images_running; }
        ~ImageScope() { --images_running; }
    } scope;
    call_far(image, regs);
}

bool cpu_image_running() { return images_running > 0; }
