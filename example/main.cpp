/*
 * Resets the machine, then runs zovtest_main on it through run_program.
 */
#include "machine.h"
#include "dos.h"
#include "zovtest.h"

int main(int argc, char** argv) {
    machine_reset();
    return run_program(zovtest_main, argc, argv);
}
