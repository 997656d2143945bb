// The segment-wrap guard: a handler on vector 0Dh that drops an image's word
// or doubleword store which straddles offset FFFFh of DS (exception 13) and
// resumes the image after it, so that the rest of the image is drawn.
#pragma once
#include "native_code.h"
#include "far_ptr.h"

constexpr int FAULT_VECTOR = 0x0D;

// What vector 0Dh held before install_wrap_guard; null until the first install.
extern far_ptr saved_fault_vector;

// Saves vector 0Dh and points it at wrap_guard_handler. One level only.
void install_wrap_guard();
// Puts the saved vector back; shaped for the exit list.
void remove_wrap_guard();

// Entered through vector 0Dh only. A faulting store form (C7 85, 66 C7 45,
// 66 C7 85) whose address straddles FFFFh is skipped whole; DX (= BX) and ES
// (= the faulting CS) are its scratch registers. Anything else stops the
// program with "segment wrap fault at SSSS:OOOO\n" and exit status 1.
void wrap_guard_handler(CpuState& cpu);
