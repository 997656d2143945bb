// The SDL2 window that shows the VGA screen while a program is in a graphics
// mode, and turns the keys typed into it into set-1 scan codes.
//
// The window opens when a program sets a graphics mode and closes when it
// returns to text mode (mode 3). It keeps the monitor's 4:3 shape, scales to
// its size and is resizable; Alt+Enter toggles fullscreen and Ctrl+F5 writes
// a screenshot (zov0001.png, ... in the current directory). Without a display
// the window fails to open with a one-line message and the program runs on
// without it; under SDL's dummy or offscreen driver it opens into memory, so
// nothing is shown and no display is needed.
#pragma once

void display_mode_changed(int bios_mode);  // opens on a graphics mode, closes on mode 3
// Called from every service point. It reads the host clock only now and then,
// polls SDL's events at most every 2 ms and renders and presents a frame at
// most once per refresh of the host display, so that it costs the loop
// around it next to nothing.
void display_service_point();
void display_close();
bool display_is_open();
// A headless machine never opens the window; switching it on closes an open one.
void display_set_headless(bool headless);
