#include "run_control.h"

#include <cstdio>
#include <cstdlib>

namespace {

void no_service() {}
bool no_break() { return false; }

struct RunControl {
    ServicePoint serve = no_service;
    ProgramExit program_exit = std::exit;
    BreakCheck break_pending = no_break;
    StopHook stop_hook = nullptr;
    bool stop_requested = false;
    bool native_interrupts_enabled = true;
};

RunControl run;

}  // namespace

void service_point() { run.serve(); }
void run_control_set_service_point(ServicePoint serve) { run.serve = serve ? serve : no_service; }
void run_control_set_program_exit(ProgramExit exit_routine) { run.program_exit = exit_routine ? exit_routine : std::exit; }

bool run_control_break_pending() { return run.break_pending(); }
void run_control_set_break_check(BreakCheck check) { run.break_pending = check ? check : no_break; }

void machine_set_interrupts_enabled(bool enabled) { run.native_interrupts_enabled = enabled; }
bool machine_interrupts_enabled() { return run.native_interrupts_enabled; }

void run_control_reset() {
    run.stop_requested = false;
    run.native_interrupts_enabled = true;
}

void machine_stop(int status, const char* message) {
    if (run.stop_hook) {
        run.stop_requested = true;
        run.stop_hook(status, message);
        return;
    }
    std::fputs(message, stderr);
    run.program_exit(status);
}

void machine_set_stop_hook(StopHook hook) { run.stop_hook = hook; }
bool machine_stop_requested() { return run.stop_requested; }
StopHook machine_stop_hook() { return run.stop_hook; }
void run_control_clear_stop_request() { run.stop_requested = false; }
