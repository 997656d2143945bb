// Fatal stops of the machine, as program code and tests ask for them.
#pragma once

// A fatal stop ("segment wrap fault at ...", "image did not return", ...):
// prints message on standard error, then exit_program(status), which runs the
// program's exit routines. With a stop hook installed (tests, fuzzing,
// conformance) the hook is called instead, machine_stop returns, and the
// running guest code ends at once with RunResult::stopped.
void machine_stop(int status, const char* message);
using StopHook = void (*)(int status, const char* message);
void machine_set_stop_hook(StopHook hook);
bool machine_stop_requested();          // set by machine_stop under a hook; cleared by reset
