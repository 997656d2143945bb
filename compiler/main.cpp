/*
 * Hands the command line to zov_main and returns its status.
 */
#include "batch_driver.h"

int main(int argc, char** argv) { return zov_main(argc, argv); }
