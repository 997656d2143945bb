// The DOS side of the machine: the int 21h services, the C run-time surface
// of a DOS compiler (int86, getvect/setvect, kbhit, biostime, rand) and the
// life of a program (exit list, exit, break handling).
#include "dos.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu.h"
#include "keyboard.h"
#include "machine.h"

namespace {

// ---- Software interrupts from native code.

void load_word_registers(CpuState& cpu, const WORDREGS& in) {
    set_reg16(cpu, EAX, in.ax);
    set_reg16(cpu, EBX, in.bx);
    set_reg16(cpu, ECX, in.cx);
    set_reg16(cpu, EDX, in.dx);
    set_reg16(cpu, ESI, in.si);
    set_reg16(cpu, EDI, in.di);
}

void store_word_registers(const CpuState& cpu, WORDREGS& out) {
    out.ax = reg16(cpu, EAX);
    out.bx = reg16(cpu, EBX);
    out.cx = reg16(cpu, ECX);
    out.dx = reg16(cpu, EDX);
    out.si = reg16(cpu, ESI);
    out.di = reg16(cpu, EDI);
    out.flags = uint16_t(cpu.eflags);
    out.cflag = uint16_t(cpu.eflags & FLAG_CF);
}

// A platform call: serve the machine, then raise the interrupt.
CpuState interrupt_from_native(int interrupt_number, CpuState cpu) {
    service_point();
    machine_interrupt(uint8_t(interrupt_number), cpu);
    return cpu;
}

// ---- Break: from the keyboard handler or from SIGINT in the terminal.

bool break_noted = false;
volatile std::sig_atomic_t break_signalled = 0;

// The first SIGINT only notes a break; the handler then falls back to the
// default, so a second one ends a program that never asks DOS for the console.
void on_sigint(int) { break_signalled = 1; }

void catch_sigint() {
    struct sigaction action {};
    action.sa_handler = on_sigint;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

// ---- int 21h, the services guest code may call.

constexpr uint32_t VECTOR_TABLE = 0x0000;

uint8_t al(const CpuState& cpu) { return reg8(cpu, 0); }
void set_al(CpuState& cpu, uint8_t value) { set_reg8(cpu, 0, value); }
void set_carry(CpuState& cpu, bool carry) {
    uint16_t flags = frame_flags(cpu);
    set_frame_flags(cpu, uint16_t(carry ? (flags | FLAG_CF) : (flags & ~FLAG_CF)));
}

// Ending the program from guest code goes the way of a fatal stop, so that
// under a stop hook (the fuzz target, tests) it only ends the run.
void int21_terminate(CpuState&) { machine_stop(0, ""); }
void int21_exit(CpuState& cpu) { machine_stop(al(cpu), ""); }

// DOS's own Ctrl+C handler (vector 23h) ends the program; one a program
// installs may return instead, and the function then goes on.
void int23_end_program(CpuState&) { machine_stop(1, ""); }

void int21_console_status(CpuState& cpu) {
    if (dos_break_pending()) {
        break_noted = false;
        break_signalled = 0;
        CpuState break_registers = cpu;
        machine_interrupt(0x23, break_registers);
    }
    set_al(cpu, bios_key_waiting() ? 0xFF : 0x00);
}

void int21_set_vector(CpuState& cpu) { setvect(al(cpu), MK_FP(cpu.sregs[DS], reg16(cpu, EDX))); }

void int21_get_vector(CpuState& cpu) {
    far_ptr vector = getvect(al(cpu));
    cpu.sregs[ES] = vector.segment;
    set_reg16(cpu, EBX, vector.offset);
}

void int21_get_version(CpuState& cpu) {
    set_reg16(cpu, EAX, 0x0005);  // DOS 5.0
    set_reg16(cpu, EBX, 0x0000);
    set_reg16(cpu, ECX, 0x0000);
}

void int21_unsupported(CpuState& cpu) {
    set_reg16(cpu, EAX, 0x0001);  // invalid function
    set_carry(cpu, true);
}

void int21_handler(CpuState& cpu) {
    switch (reg8(cpu, 4)) {  // AH
    case 0x00: int21_terminate(cpu); break;
    case 0x0B: int21_console_status(cpu); break;
    case 0x25: int21_set_vector(cpu); break;
    case 0x30: int21_get_version(cpu); break;
    case 0x35: int21_get_vector(cpu); break;
    case 0x4C: int21_exit(cpu); break;
    default: int21_unsupported(cpu); break;
    }
}

// ---- rand, as the DOS compilers' C library has it.

constexpr uint32_t RAND_MULTIPLIER = 22695477;
constexpr uint32_t RAND_INCREMENT = 1;
uint32_t rand_state = 1;


// ---- The exit list.

std::vector<void (*)()> exit_routines;

void run_exit_routines() {
    // Each routine leaves the list before it runs, so one that ends the
    // program itself does not run twice.
    while (!exit_routines.empty()) {
        void (*routine)() = exit_routines.back();
        exit_routines.pop_back();
        routine();
    }
}

}  // namespace

int int86(int interrupt_number, union REGS* in, union REGS* out) {
    CpuState cpu = cpu_registers();
    load_word_registers(cpu, in->x);
    cpu = interrupt_from_native(interrupt_number, cpu);
    store_word_registers(cpu, out->x);
    return out->x.ax;
}

int int86x(int interrupt_number, union REGS* in, union REGS* out, struct SREGS* segments) {
    CpuState cpu = cpu_registers();
    load_word_registers(cpu, in->x);
    cpu.sregs[ES] = segments->es;
    cpu.sregs[DS] = segments->ds;
    cpu = interrupt_from_native(interrupt_number, cpu);
    store_word_registers(cpu, out->x);
    segments->es = cpu.sregs[ES];
    segments->ds = cpu.sregs[DS];
    return out->x.ax;
}

void intr(int interrupt_number, struct REGPACK* registers) {
    CpuState cpu = cpu_registers();
    set_reg16(cpu, EAX, registers->r_ax);
    set_reg16(cpu, EBX, registers->r_bx);
    set_reg16(cpu, ECX, registers->r_cx);
    set_reg16(cpu, EDX, registers->r_dx);
    set_reg16(cpu, EBP, registers->r_bp);
    set_reg16(cpu, ESI, registers->r_si);
    set_reg16(cpu, EDI, registers->r_di);
    cpu.sregs[DS] = registers->r_ds;
    cpu.sregs[ES] = registers->r_es;
    cpu = interrupt_from_native(interrupt_number, cpu);
    registers->r_ax = reg16(cpu, EAX);
    registers->r_bx = reg16(cpu, EBX);
    registers->r_cx = reg16(cpu, ECX);
    registers->r_dx = reg16(cpu, EDX);
    registers->r_bp = reg16(cpu, EBP);
    registers->r_si = reg16(cpu, ESI);
    registers->r_di = reg16(cpu, EDI);
    registers->r_ds = cpu.sregs[DS];
    registers->r_es = cpu.sregs[ES];
    registers->r_flags = uint16_t(cpu.eflags);
}

far_ptr getvect(int vector) {
    uint32_t entry = VECTOR_TABLE + uint32_t(vector & 0xFF) * 4;
    return MK_FP(mem_read16(entry + 2), mem_read16(entry));
}

void setvect(int vector, far_ptr handler) {
    uint32_t entry = VECTOR_TABLE + uint32_t(vector & 0xFF) * 4;
    mem_write16(entry, handler.offset);
    mem_write16(entry + 2, handler.segment);
}

int kbhit() {
    REGS registers{};
    registers.h.ah = 0x0B;
    int86(0x21, &registers, &registers);
    return registers.h.al != 0;
}

long biostime(int command, long new_time) {
    REGS registers{};
    registers.h.ah = command == 0 ? 0x00 : 0x01;
    registers.x.cx = uint16_t(uint32_t(new_time) >> 16);
    registers.x.dx = uint16_t(new_time);
    int86(0x1A, &registers, &registers);
    if (command != 0) return 0;
    return long((uint32_t(registers.x.cx) << 16) | registers.x.dx);
}

void disable() { machine_set_interrupts_enabled(false); }

void enable() {
    machine_set_interrupts_enabled(true);
    service_point();
}

int dos_rand() {
    rand_state = rand_state * RAND_MULTIPLIER + RAND_INCREMENT;
    return int((rand_state >> 16) & 0x7FFF);
}

void dos_srand(unsigned seed) { rand_state = seed; }

void dos_note_break() { break_noted = true; }

bool dos_break_pending() { return break_noted || break_signalled; }

void dos_reset() {
    setvect(0x21, native_handler_address(int21_handler));
    setvect(0x23, native_handler_address(int23_end_program));
    rand_state = 1;
    break_noted = false;
    break_signalled = 0;
}

int run_program(int (*main_routine)(int argc, char** argv), int argc, char** argv) {
    exit_routines.clear();
    catch_sigint();
    int status = main_routine(argc, argv);
    run_exit_routines();
    std::fflush(stdout);
    return status;
}

void program_atexit(void (*routine)()) { exit_routines.push_back(routine); }

void exit_program(int status) {
    run_exit_routines();
    std::fflush(stdout);
    std::exit(status);
}
