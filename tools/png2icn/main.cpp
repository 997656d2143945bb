/*
 * Passes the command line to png2icn_main and returns its exit status.
 */
#include "png2icn.h"

int main(int argc, char** argv) { return png2icn_main(argc, argv); }
