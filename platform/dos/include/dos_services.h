// DOS's part of the machine, as the machine resets it.
#pragma once

// Vectors 21h and 23h, the rand state, no break pending.
void dos_reset();
// From now on SIGINT in the terminal notes a break (run_program calls it).
void dos_catch_break_signal();
