// The C run-time surface of a DOS compiler, as program code calls it:
// software interrupts (int86, int86x, intr), interrupt vectors, kbhit,
// biostime, the interrupt flag and rand.
#include "dos.h"

#include "cpu.h"
#include "run_control.h"

namespace {

// ---- Software interrupts from native code.

void load_word_registers(CpuState& cpu, const WORDREGS& in) {
    // BP, DS and ES keep what the caller's copy of the registers held, as WORDREGS has no place
    // for them.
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
    // Non-zero exactly when carry is set, the mark dos_fail leaves for an error.
    out.cflag = uint16_t(cpu.eflags & FLAG_CF);
}

// A platform call: serve the machine, then raise the interrupt.
void interrupt_from_native(int interrupt_number, CpuState& cpu) {
    // serve_guest_call skips its own service point for calls from native code and counts on this
    // one.
    service_point();
    cpu_raise_interrupt(uint8_t(interrupt_number), cpu);
}

// ---- rand, as the DOS compilers' C library has it.

constexpr uint32_t RAND_MULTIPLIER = 22695477;
constexpr uint32_t RAND_INCREMENT = 1;
uint32_t rand_state = 1;

}  // namespace

int int86(int interrupt_number, union REGS* in, union REGS* out) {
    // Works on a copy of the registers and reads in completely before writing out, so both may be
    // the same union, as biostime passes them.
    CpuState cpu = cpu_registers();
    load_word_registers(cpu, in->x);
    interrupt_from_native(interrupt_number, cpu);
    store_word_registers(cpu, out->x);
    return out->x.ax;
}

int int86x(int interrupt_number, union REGS* in, union REGS* out, struct SREGS* segments) {
    CpuState cpu = cpu_registers();
    load_word_registers(cpu, in->x);
    // Only ES and DS travel both ways; cs and ss in segments are neither read nor written.
    cpu.sregs[ES] = segments->es;
    cpu.sregs[DS] = segments->ds;
    interrupt_from_native(interrupt_number, cpu);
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
    interrupt_from_native(interrupt_number, cpu);
    registers->r_ax = reg16(cpu, EAX);
    registers->r_bx = reg16(cpu, EBX);
    registers->r_cx = reg16(cpu, ECX);
    registers->r_dx = reg16(cpu, EDX);
    registers->r_bp = reg16(cpu, EBP);
    registers->r_si = reg16(cpu, ESI);
    registers->r_di = reg16(cpu, EDI);
    registers->r_ds = cpu.sregs[DS];
    registers->r_es = cpu.sregs[ES];
    // Flags are output only: r_flags is not loaded before the call.
    registers->r_flags = uint16_t(cpu.eflags);
}

far_ptr getvect(int vector) { return interrupt_vector(vector); }

void setvect(int vector, far_ptr handler) { set_interrupt_vector(vector, handler); }

// int86 with function 0Bh and every other word register zero, without the
// trip through REGS.
int kbhit() {
    CpuState cpu = cpu_registers();
    WORDREGS function{};
    function.ax = 0x0B00;
    load_word_registers(cpu, function);
    interrupt_from_native(0x21, cpu);
    // Only AL counts: int21_console_status sets it to FFh or 00h and leaves 0Bh in AH, so the
    // whole of AX would not be zero even without a key.
    return uint8_t(cpu.regs[EAX]) != 0;
}

long biostime(int command, long new_time) {
    REGS registers{};
    registers.h.ah = command == 0 ? 0x00 : 0x01;
    // The count is split into high and low words: 123456h gives CX = 0012h and DX = 3456h.
    registers.x.cx = uint16_t(uint32_t(new_time) >> 16);
    registers.x.dx = uint16_t(new_time);
    int86(0x1A, &registers, &registers);
    if (command != 0) return 0;
    return long((uint32_t(registers.x.cx) << 16) | registers.x.dx);
}

void disable() { machine_set_interrupts_enabled(false); }

void enable() {
    machine_set_interrupts_enabled(true);
    // Comes after the flag is on, so that interrupts held back by disable can be served here.
    service_point();
}

int dos_rand() {
    // Unsigned arithmetic wraps modulo 2^32. From state 1 the next state is 22695478, whose upper
    // half gives 346 as the first result.
    rand_state = rand_state * RAND_MULTIPLIER + RAND_INCREMENT;
    return int((rand_state >> 16) & 0x7FFF);
}

void dos_srand(unsigned seed) { rand_state = seed; }
