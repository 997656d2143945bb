// The I/O ports as program code reaches them, named as DOS C compilers name
// them (the port bus, platform/devices, serves them).
#pragma once

// Each is a service point of the machine (pending interrupts
// and the window are served).
int inp(unsigned port);
unsigned inpw(unsigned port);
int outp(unsigned port, int value);
unsigned outpw(unsigned port, unsigned value);
