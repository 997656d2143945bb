// Native interrupt handlers: C++ functions behind ROM stubs.
//
//   F000:0000  0F FF FF FF        stop stub
//   F000:0010  0F FF 00 00 CF     stub of handler 0: call it, then IRET
//   F000:0018  0F FF 01 00 CF     stub of handler 1 ...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clock.h"
#include "cpu.h"
#include "cpu_run_state.h"
#include "memory.h"
#include "run_control.h"

namespace {

constexpr uint16_t STUB_SEGMENT = 0xF000;
constexpr uint16_t STOP_STUB_OFFSET = 0x0000;
constexpr uint16_t FIRST_STUB_OFFSET = 0x0010;
constexpr uint16_t STUB_SPACING = 8;
constexpr size_t MAX_HANDLERS = 1024;

std::vector<NativeHandler> handlers;

// The guest time a native handler reached from guest code may still wait,
// and what it has waited; null while native code called the handler.
struct GuestCall {
    uint64_t allowance;
    uint64_t charged;
};
GuestCall* guest_call = nullptr;

// Puts the outer guest call back however the handler returns.
struct GuestCallScope {
    GuestCall* outer;
    explicit GuestCallScope(GuestCall* call) : outer(guest_call) { guest_call = call; }
    ~GuestCallScope() { guest_call = outer; }
};

uint16_t stub_offset(size_t index) { return uint16_t(FIRST_STUB_OFFSET + index * STUB_SPACING); }

void write_stub(size_t index) {
    const uint8_t stub[5] = {NATIVE_STUB_OPCODE[0], NATIVE_STUB_OPCODE[1], uint8_t(index), uint8_t(index >> 8), 0xCF};
    rom_load(linear_address(STUB_SEGMENT, stub_offset(index)), stub, sizeof stub);
}

void write_stop_stub() {
    const uint8_t stub[4] = {NATIVE_STUB_OPCODE[0], NATIVE_STUB_OPCODE[1], 0xFF, 0xFF};
    rom_load(linear_address(STUB_SEGMENT, STOP_STUB_OFFSET), stub, sizeof stub);
}

uint32_t frame_address(const CpuState& cpu, uint16_t offset_in_frame) {
    return linear_address(cpu.sregs[SS], uint16_t(cpu.regs[ESP] + offset_in_frame));
}

}  // namespace

far_ptr native_handler_address(NativeHandler fn) {
    for (size_t i = 0; i < handlers.size(); ++i)
        if (handlers[i] == fn) return MK_FP(STUB_SEGMENT, stub_offset(i));
    if (handlers.size() >= MAX_HANDLERS) {
        std::fputs("too many native interrupt handlers\n", stderr);
        std::abort();
    }
    handlers.push_back(fn);
    write_stub(handlers.size() - 1);
    return MK_FP(STUB_SEGMENT, stub_offset(handlers.size() - 1));
}

void native_handlers_reset() {
    write_stop_stub();
    for (size_t i = 0; i < handlers.size(); ++i) write_stub(i);
}

far_ptr stop_stub_address() { return MK_FP(STUB_SEGMENT, STOP_STUB_OFFSET); }

bool interrupt_from_native_code(const CpuState& cpu) {
    // IP and CS on one page of RAM are read at once; anywhere else (the VGA
    // window, whose reads load the latches) word by word, CS first.
    const uint16_t sp = reg16(cpu, ESP);
    const uint32_t ip_address = frame_address(cpu, 0);
    if (sp <= 0xFFFC && (ip_address & 0xFFF) <= 0xFFC && !(page_flags[ip_address >> PAGE_SHIFT] & PAGE_VGA)) {
        uint32_t return_address;
        std::memcpy(&return_address, memory_bytes + ip_address, 4);
        return return_address == (uint32_t(STUB_SEGMENT) << 16 | STOP_STUB_OFFSET);
    }
    return frame_cs(cpu) == STUB_SEGMENT && frame_ip(cpu) == STOP_STUB_OFFSET;
}

void native_handler_call(uint16_t index, CpuState& cpu) {
    if (index >= handlers.size()) return;
    // A handler runs as an interrupt handler does, with interrupts off, so
    // its own platform calls deliver nothing.
    bool interrupts = machine_interrupts_enabled();
    machine_set_interrupts_enabled(false);
    handlers[index](cpu);
    machine_set_interrupts_enabled(interrupts);
}

uint64_t call_native_from_guest(uint16_t index, CpuState& cpu, uint64_t remaining) {
    GuestCall call{remaining + call_reserve, 0};
    {
        GuestCallScope scope(&call);
        native_handler_call(index, cpu);
    }
    if (call.charged <= remaining) return remaining - call.charged;
    uint64_t beyond = call.charged - remaining;
    call_reserve -= beyond < call_reserve ? beyond : call_reserve;
    return 0;
}

void call_native_from_native(NativeHandler handler, CpuState& cpu) {
    GuestCallScope scope(nullptr);
    handler(cpu);
}

bool native_handler_reached_from_guest() { return guest_call != nullptr; }

bool charge_guest_wait(uint64_t pit_clocks) {
    if (!guest_call) return true;
    guest_call->charged += pit_clocks * GUEST_TIME_PER_SECOND / PIT_HZ;
    // A break ends the wait and, with the budget spent, the run: the far call acts on the break.
    if (far_calls_running > 0 && run_control_break_pending()) guest_call->charged = guest_call->allowance;
    return guest_call->charged < guest_call->allowance;
}

NativeHandler native_handler_at(far_ptr address) {
    uint32_t linear = linear_address(address);
    uint32_t first = linear_address(STUB_SEGMENT, FIRST_STUB_OFFSET);
    if (linear < first || (linear - first) % STUB_SPACING != 0) return nullptr;
    size_t index = (linear - first) / STUB_SPACING;
    return index < handlers.size() ? handlers[index] : nullptr;
}

uint16_t frame_ip(const CpuState& cpu) { return mem_read16(frame_address(cpu, 0)); }
uint16_t frame_cs(const CpuState& cpu) { return mem_read16(frame_address(cpu, 2)); }
uint16_t frame_flags(const CpuState& cpu) { return mem_read16(frame_address(cpu, 4)); }
void set_frame_ip(CpuState& cpu, uint16_t ip) { mem_write16(frame_address(cpu, 0), ip); }
void set_frame_cs(CpuState& cpu, uint16_t cs) { mem_write16(frame_address(cpu, 2), cs); }
void set_frame_flags(CpuState& cpu, uint16_t flags) { mem_write16(frame_address(cpu, 4), flags); }
