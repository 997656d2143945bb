// Placeholder until the window lands: the machine runs headless.
#include "display.h"

void display_mode_changed(int) {}
void display_service_point() {}
void display_close() {}
bool display_is_open() { return false; }
