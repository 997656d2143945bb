// The machine as a whole: the parts composed and reset to power-on, the
// machine's own exception handlers, and what a service point serves.
#include "machine.h"

#include <cstdio>
#include <cstdlib>

#include "bios.h"
#include "clock.h"
#include "cpu.h"
#include "display.h"
#include "dos.h"
#include "dos_services.h"
#include "far_heap.h"
#include "keyboard_controller.h"
#include "pic.h"
#include "ports.h"
#include "run_control.h"
#include "vga.h"

namespace {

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
    for (int vector = 0; vector < 256; ++vector) set_interrupt_vector(vector, DEFAULT_IRET_ADDRESS);
    set_interrupt_vector(0x00, native_handler_address(divide_error_stop));
    set_interrupt_vector(0x0C, native_handler_address(stack_fault_stop));
    set_interrupt_vector(0x0D, native_handler_address(segment_wrap_stop));
}

void deliver_pending_interrupts() {
    for (int i = 0; i < MAX_DELIVERIES_PER_SERVICE_POINT && !machine_stop_requested(); ++i) {
        int vector = pic_acknowledge();
        if (vector < 0) return;
        CpuState cpu = cpu_registers();
        cpu_raise_interrupt(uint8_t(vector), cpu);
    }
}

void serve_machine() {
    clock_service_point();
    keyboard_service_point();
    if (machine_interrupts_enabled() && pic_interrupt_requested) deliver_pending_interrupts();
    display_service_point();  // counts down; reads the host clock only now and then; nothing when headless
}

}  // namespace

void machine_set_window_title(const char* title) { display_set_title(title); }

void machine_reset(const MachineOptions& options) {
    if (options.manual_clock) clock_use_manual(options.start_pit, options.pit_per_service_point);
    else clock_use_real();
    display_set_headless(options.headless);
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
    run_control_reset();
    run_control_set_service_point(serve_machine);
    run_control_set_program_exit(exit_program);
    run_control_set_break_check(dos_break_pending);
}

