/*
 * Resets the machine, then runs plandemo_main through run_program.
 */
#include "dos.h"
#include "machine.h"
#include "plandemo.h"

int main(int argc, char** argv) {
    machine_reset();
    return run_program(plandemo_main, argc, argv);
}
