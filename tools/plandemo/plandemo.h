// PLANDEMO [mode]: sets planar mode 0-11 (default 1), draws a world larger
// than the screen with every drawing routine, keeps a status line in a split
// screen, and scrolls with the arrow keys until Escape.
#pragma once

int plandemo_main(int argc, char** argv);
