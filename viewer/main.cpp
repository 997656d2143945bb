/*
 * Resets the emulated machine before running the viewer on it.
 */
#include "dos.h"
#include "machine.h"
#include "zovshow.h"

int main(int argc, char** argv) {
    machine_reset();
    return run_program(zovshow_main, argc, argv);
}
