/*
 * Passes the command line to zovinfo_main and returns its status.
 */
#include "zovinfo.h"

int main(int argc, char** argv) { return zovinfo_main(argc, argv); }
