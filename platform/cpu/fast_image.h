// The fast form of image code: the straight-line stores of a precompiled
// image, turned once into a list of stores (and, on x86-64 hosts, into native
// code) that run without interpreting each instruction.
//
// A far call from native code tries the fast form first. It runs a stretch
// of stores only after one check per stretch has proven that the interpreter
// would do exactly the same: no store wraps or straddles offset FFFFh, every
// byte lands in plain RAM (no decoded code, no write log) or in the VGA
// window under a plain write, the budget covers the stretch. Between
// stretches the few other instructions of an image (the planar prologue and
// plane headers, the far return) run through the interpreter's own handlers.
// Whenever a check fails, the registers are those of the interpreter at that
// instruction, and the interpreter goes on from there.
#pragma once
#include <cstdint>

#include "cpu.h"

enum class FastRun : uint8_t {
    go_on,     // the interpreter goes on from CS:IP (nothing or part of the code ran)
    returned,  // the code returned to the stop stub
    stopped,   // the machine was stopped during an instruction
};

// Runs the code at cpu's CS:IP as far as its fast form can; counts each
// instruction it executes off `remaining`, as the interpreter does.
FastRun fast_image_run(CpuState& cpu, uint64_t& remaining);

// A write to code at address: drops the forms with code on its page or the
// page before (whose marks the cache clears with its own).
void fast_image_code_written(uint32_t address);
void fast_image_flush();
