// Run control: what any part of the emulated PC may ask of the running
// machine, without knowing the machine itself. The machine installs what a
// service point does; the stop request and native code's interrupt flag live
// here so that the interpreter, the devices and the services share them.
#pragma once
#include "machine_stop.h"

using ServicePoint = void (*)();
using ProgramExit = void (*)(int status);
using BreakCheck = bool (*)();

// Run control's whole state, in one place for the inline calls below.
struct RunControl {
    ServicePoint serve;          // what a service point serves
    ProgramExit program_exit;    // how machine_stop ends the program without a stop hook
    BreakCheck break_pending;    // DOS's view of a waiting break
    StopHook stop_hook = nullptr;
    bool stop_requested = false;
    bool native_interrupts_enabled = true;
};
extern RunControl run_control;

// Called from every platform call of native code: the clock, scripted keys,
// pending hardware interrupts (when native code has interrupts enabled) and
// the window, as the machine has installed them.
inline void service_point() { run_control.serve(); }
void run_control_set_service_point(ServicePoint serve);

// The program's exit: its exit routines, then the process ends.
void run_control_set_program_exit(ProgramExit exit_routine);

// Whether a break (Ctrl+C, Ctrl+Break, SIGINT) waits to be acted on, as DOS
// keeps it: guest code that runs long or waits ends on one.
inline bool run_control_break_pending() { return run_control.break_pending(); }
void run_control_set_break_check(BreakCheck check);

// Native code's interrupt flag (disable/enable). Native handlers run with it
// off, as an interrupt handler runs with IF clear.
inline void machine_set_interrupts_enabled(bool enabled) { run_control.native_interrupts_enabled = enabled; }
inline bool machine_interrupts_enabled() { return run_control.native_interrupts_enabled; }

// No stop requested, interrupts enabled; the installed routines and the stop hook stay.
void run_control_reset();

// The stop hook in force, for a part that installs its own for a while (a
// DOS program's run) and puts it back afterwards.
StopHook machine_stop_hook();
// The stop request dealt with (a DOS program that ended itself): the machine runs on.
void run_control_clear_stop_request();
