// The SDL2 window that shows the VGA screen while a program is in a graphics
// mode, and turns the keys typed into it into set-1 scan codes.
#pragma once

void display_mode_changed(int bios_mode);  // opens on a graphics mode, closes on mode 3
void display_service_point();              // events, and a new frame at the display's refresh
void display_close();
bool display_is_open();
