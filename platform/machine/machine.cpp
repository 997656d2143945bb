// The machine as a whole: reset to power-on, the machine's own exception
// handlers, interrupts raised from native code, service points and fatal stops.
#include "machine.h"

#include <cstdio>
#include <cstdlib>

#include "bios.h"
#include "clock.h"
#include "display.h"
#include "dos.h"
#include "far_heap.h"
#include "keyboard.h"
#include "pic.h"
#include "ports.h"
#include "vga.h"

namespace {

StopHook stop_hook = nullptr;
bool stop_requested = false;
bool headless = false;  // service points leave the window alone
bool native_interrupts_enabled = true;

// Guest handlers reached from native code run on their own part of the
// platform stack, below the part call_far uses, one slice per nesting level.
constexpr uint16_t INTERRUPT_STACK_TOP = 0x7FFE;
constexpr uint16_t INTERRUPT_STACK_SLICE = 0x0800;
constexpr int MAX_INTERRUPT_DEPTH = 12;
int interrupt_depth = 0;

// An interrupt handler is short: a tenth of a far call's budget is plenty.
constexpr uint64_t INTERRUPT_HANDLER_BUDGET = DEFAULT_INSTRUCTION_BUDGET / 10;

// Requests served at one service point; more wait for the next one.
constexpr int MAX_DELIVERIES_PER_SERVICE_POINT = 16;

// ---- The machine's exception handlers: a fault the program did not catch stops it.

void stop_at_frame(CpuState& cpu, const char* what) {
    char message[80];
    std::snprintf(message, sizeof message, "%s at %04X:%04X\n", what, frame_cs(cpu), frame_ip(cpu));
    machine_stop(1, message);
}

void divide_error_stop(CpuState& cpu) { stop_at_frame(cpu, "divide error"); }
void stack_fault_stop(CpuState& cpu) { stop_at_frame(cpu, "stack fault"); }
void segment_wrap_stop(CpuState& cpu) { stop_at_frame(cpu, "segment wrap fault"); }

void install_default_vectors() {
    const uint8_t iret = 0xCF;
    rom_load(linear_address(DEFAULT_IRET_ADDRESS), &iret, 1);
    for (int vector = 0; vector < 256; ++vector) setvect(vector, DEFAULT_IRET_ADDRESS);
    setvect(0x00, native_handler_address(divide_error_stop));
    setvect(0x0C, native_handler_address(stack_fault_stop));
    setvect(0x0D, native_handler_address(segment_wrap_stop));
}

// ---- Interrupts raised from native code.

void push16(CpuState& cpu, uint16_t value) {
    set_reg16(cpu, ESP, uint16_t(reg16(cpu, ESP) - 2));
    mem_write16(linear_address(cpu.sregs[SS], reg16(cpu, ESP)), value);
}

uint16_t pop16(CpuState& cpu) {
    uint16_t value = mem_read16(linear_address(cpu.sregs[SS], reg16(cpu, ESP)));
    set_reg16(cpu, ESP, uint16_t(reg16(cpu, ESP) + 2));
    return value;
}

void call_native_handler(NativeHandler handler, CpuState& cpu) {
    const far_ptr stop = stop_stub_address();
    push16(cpu, uint16_t(cpu.eflags));
    push16(cpu, stop.segment);
    push16(cpu, stop.offset);
    cpu.eflags &= ~uint32_t(FLAG_IF | FLAG_TF);
    handler(cpu);
    // The stub's IRET; a changed return address means nothing to native code.
    pop16(cpu);
    pop16(cpu);
    cpu.eflags = (cpu.eflags & 0xFFFF0000u) | pop16(cpu);
}

void report_failed_run(const RunOutcome& outcome) {
    char message[80];
    switch (outcome.result) {
    case RunResult::returned:
    case RunResult::stopped:
        return;
    case RunResult::unsupported_opcode:
        std::snprintf(message, sizeof message, "unsupported instruction %02X at %04X:%04X\n", outcome.opcode,
                      outcome.cs, outcome.ip);
        break;
    case RunResult::halted:
    case RunResult::budget_exhausted:
        std::snprintf(message, sizeof message, "interrupt handler did not return\n");
        break;
    }
    machine_stop(1, message);
}

void run_guest_handler(uint8_t vector, CpuState& cpu) {
    const far_ptr stop = stop_stub_address();
    cpu.sregs[CS] = stop.segment;
    cpu_interrupt(cpu, vector, stop.offset);
    report_failed_run(cpu_run(cpu, INTERRUPT_HANDLER_BUDGET));
}

void deliver_pending_interrupts() {
    for (int i = 0; i < MAX_DELIVERIES_PER_SERVICE_POINT && !stop_requested; ++i) {
        int vector = pic_acknowledge();
        if (vector < 0) return;
        CpuState cpu = cpu_registers();
        machine_interrupt(uint8_t(vector), cpu);
    }
}

}  // namespace

void machine_reset(const MachineOptions& options) {
    if (options.manual_clock) clock_use_manual(options.start_pit, options.pit_per_service_point);
    else clock_use_real();
    headless = options.headless;
    // A window that a program opens on a headless machine goes to SDL's
    // dummy driver: nothing is shown and no display is needed.
    if (headless) setenv("SDL_VIDEODRIVER", "dummy", 0);
    memory_reset();
    native_handlers_reset();
    ports_reset();
    pic_reset();
    far_heap_reset();
    cpu_reset();
    vga_reset();
    keyboard_reset();
    install_default_vectors();
    bios_keyboard_handler_install();
    bios_video_install();
    bios_time_install();
    dos_reset();
    stop_requested = false;
    native_interrupts_enabled = true;
    interrupt_depth = 0;
}

void service_point() {
    clock_service_point();
    keyboard_service_point();
    if (native_interrupts_enabled && pic_interrupt_requested) deliver_pending_interrupts();
    if (!headless) display_service_point();  // counts down; reads the host clock only now and then
}

void machine_set_interrupts_enabled(bool enabled) { native_interrupts_enabled = enabled; }
bool machine_interrupts_enabled() { return native_interrupts_enabled; }

void machine_interrupt(uint8_t vector, CpuState& cpu) {
    far_ptr target = getvect(vector);
    if (target == DEFAULT_IRET_ADDRESS) return;  // IRET gives back the flags it found
    if (interrupt_depth >= MAX_INTERRUPT_DEPTH) {
        machine_stop(1, "interrupts nested too deeply\n");
        return;
    }
    const uint16_t caller_ss = cpu.sregs[SS];
    const uint32_t caller_esp = cpu.regs[ESP];
    const bool caller_interrupts = native_interrupts_enabled;
    cpu.sregs[SS] = PLATFORM_STACK_SEGMENT;
    set_reg16(cpu, ESP, uint16_t(INTERRUPT_STACK_TOP - interrupt_depth * INTERRUPT_STACK_SLICE));
    cpu.eflags = caller_interrupts ? (cpu.eflags | FLAG_IF) : (cpu.eflags & ~uint32_t(FLAG_IF));
    native_interrupts_enabled = false;
    ++interrupt_depth;

    if (NativeHandler handler = native_handler_at(target)) call_native_handler(handler, cpu);
    else run_guest_handler(vector, cpu);

    --interrupt_depth;
    native_interrupts_enabled = caller_interrupts;
    cpu.sregs[SS] = caller_ss;
    cpu.regs[ESP] = caller_esp;
}

void machine_stop(int status, const char* message) {
    if (stop_hook) {
        stop_requested = true;
        stop_hook(status, message);
        return;
    }
    std::fputs(message, stderr);
    exit_program(status);
}

void machine_set_stop_hook(StopHook hook) { stop_hook = hook; }
bool machine_stop_requested() { return stop_requested; }
