// DOS's services: int 21h as guest code calls it, DOS's own Ctrl+C handler
// (vector 23h), and the break that Ctrl+C, Ctrl+Break or SIGINT notes.
#include "dos_services.h"

#include <csignal>
#include <cstdio>

#include "bios.h"
#include "cpu.h"
#include "dos.h"
#include "dos_files.h"
#include "dos_registers.h"
#include "program_context.h"
#include "run_control.h"

namespace {

// ---- Break: from the keyboard handler or from SIGINT in the terminal.

bool break_noted = false;
volatile std::sig_atomic_t break_signalled = 0;

// The first SIGINT only notes a break; the handler then falls back to the
// default, so a second one ends a program that never asks DOS for the console.
void on_sigint(int) { break_signalled = 1; }

}  // namespace

void dos_catch_break_signal() {
    struct sigaction action {};
    action.sa_handler = on_sigint;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

namespace {

// ---- int 21h, the services guest code may call.

// Where the call came from: the INT instruction before the frame's return
// address, or that address when the service was reached some other way.
far_ptr calling_instruction(const CpuState& cpu, uint8_t vector) {
    uint16_t cs = frame_cs(cpu), ip = frame_ip(cpu);
    bool by_int = mem_read8(linear_address(cs, uint16_t(ip - 2))) == 0xCD &&
                  mem_read8(linear_address(cs, uint16_t(ip - 1))) == vector;
    return MK_FP(cs, by_int ? uint16_t(ip - 2) : ip);
}

// From inside an image, ending the program is the image's failure, whatever
// status it asked for. A DOS program run by run_com_program that ends itself
// ends its run. Otherwise (guest code called by native program code) ending
// the program goes the way of a fatal stop, so that under a stop hook (the
// fuzz target, tests) it only ends the run.
void end_program(const CpuState& cpu, uint8_t vector, int status) {
    if (cpu_image_running()) {
        far_ptr at = calling_instruction(cpu, vector);
        char message[64];
        std::snprintf(message, sizeof message, "image ended the program at %04X:%04X\n", at.segment, at.offset);
        machine_stop(1, message);
    } else if (dos_program_running()) {
        dos_program_end(status);
    } else {
        machine_stop(status, "");
    }
}
void int21_terminate(CpuState& cpu) { end_program(cpu, 0x21, 0); }
void int21_exit(CpuState& cpu) { end_program(cpu, 0x21, al(cpu)); }
void int20_terminate(CpuState& cpu) { end_program(cpu, 0x20, 0); }

// DOS's own Ctrl+C handler (vector 23h) ends the program; one a program
// installs may return instead, and the function then goes on.
void int23_end_program(CpuState& cpu) { end_program(cpu, 0x23, 1); }

// A DOS call from guest code is a service point of the machine too, served
// with interrupts enabled when the caller had them enabled, as DOS enables
// them inside its calls: a program that runs wholly in guest code sees time
// pass and keys arrive. A call from native code has had its service point.
void serve_guest_call(const CpuState& cpu) {
    if (interrupt_from_native_code(cpu)) return;
    const bool interrupts = machine_interrupts_enabled();
    machine_set_interrupts_enabled(frame_flags(cpu) & FLAG_IF);
    service_point();
    machine_set_interrupts_enabled(interrupts);
}

void int21_console_status(CpuState& cpu) {
    if (dos_break_pending()) {
        break_noted = false;
        break_signalled = 0;
        bios_clear_break();
        CpuState break_registers = cpu;
        cpu_raise_interrupt(0x23, break_registers);
    }
    set_al(cpu, bios_key_waiting() ? 0xFF : 0x00);
}

void int21_set_vector(CpuState& cpu) { set_interrupt_vector(al(cpu), MK_FP(cpu.sregs[DS], reg16(cpu, EDX))); }

void int21_get_vector(CpuState& cpu) {
    far_ptr vector = interrupt_vector(al(cpu));
    cpu.sregs[ES] = vector.segment;
    set_reg16(cpu, EBX, vector.offset);
}

void int21_get_version(CpuState& cpu) {
    set_reg16(cpu, EAX, 0x0005);  // DOS 5.0
    set_reg16(cpu, EBX, 0x0000);
    set_reg16(cpu, ECX, 0x0000);
}

void int21_unsupported(CpuState& cpu) { dos_fail(cpu, DOS_INVALID_FUNCTION); }

void int21_handler(CpuState& cpu) {
    serve_guest_call(cpu);
    if (machine_stop_requested()) return;
    switch (ah(cpu)) {
    case 0x00: int21_terminate(cpu); break;
    case 0x0B: int21_console_status(cpu); break;
    case 0x25: int21_set_vector(cpu); break;
    case 0x30: int21_get_version(cpu); break;
    case 0x35: int21_get_vector(cpu); break;
    case 0x3D: int21_open_file(cpu); break;
    case 0x3E: int21_close_file(cpu); break;
    case 0x3F: int21_read_file(cpu); break;
    case 0x40: int21_write_file(cpu); break;
    case 0x4C: int21_exit(cpu); break;
    default: int21_unsupported(cpu); break;
    }
}

}  // namespace

void dos_note_break() { break_noted = true; }

bool dos_break_pending() { return break_noted || break_signalled || bios_break_noted(); }

void dos_reset() {
    set_interrupt_vector(0x20, native_handler_address(int20_terminate));
    set_interrupt_vector(0x21, native_handler_address(int21_handler));
    set_interrupt_vector(0x23, native_handler_address(int23_end_program));
    dos_srand(1);
    dos_close_files();
    break_noted = false;
    break_signalled = 0;
}
