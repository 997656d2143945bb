// The DOS program that run_com_program is running, as DOS's services see it.
#pragma once

// True while a .COM program runs: the program-ending services end it.
bool dos_program_running();
// The running program ends itself with status: its run stops there.
void dos_program_end(int status);
