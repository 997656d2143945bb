/*
 * Holds the routines and flags behind the inline calls of run_control.h, and carries out
 * machine_stop through the stop hook or, without one, the program exit.
 */
#include "run_control.h"

#include <cstdio>
#include <cstdlib>

namespace {

void no_service() {}
bool no_break() { return false; }

}  // namespace

// The three routines are never null, here or after a setter, because the inline calls don't test
// them.
RunControl run_control = {no_service, std::exit, no_break};

void run_control_set_service_point(ServicePoint serve) { run_control.serve = serve ? serve : no_service; }

void run_control_set_program_exit(ProgramExit exit_routine) {
    run_control.program_exit = exit_routine ? exit_routine : std::exit;
}

void run_control_set_break_check(BreakCheck check) { run_control.break_pending = check ? check : no_break; }

void run_control_reset() {
    run_control.stop_requested = false;
    run_control.native_interrupts_enabled = true;
}

void machine_stop(int status, const char* message) {
    if (run_control.stop_hook) {
        // Set before the hook runs, so the hook already sees the request; it stays set until
        // cleared or reset.
        run_control.stop_requested = true;
        run_control.stop_hook(status, message);
        return;
    }
    std::fputs(message, stderr);
    run_control.program_exit(status);
}

void machine_set_stop_hook(StopHook hook) { run_control.stop_hook = hook; }
bool machine_stop_requested() { return run_control.stop_requested; }
StopHook machine_stop_hook() { return run_control.stop_hook; }
void run_control_clear_stop_request() { run_control.stop_requested = false; }
