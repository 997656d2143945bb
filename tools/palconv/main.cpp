/*
 * Hands the command line to palconv_main and returns its status.
 */
#include "palconv.h"

int main(int argc, char** argv) { return palconv_main(argc, argv); }
