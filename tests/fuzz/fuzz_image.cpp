// Executes a random byte string as an image, as a blit runs one: it may
// fault, stop with a message, end the program or run out of its budget, but
// must never touch host memory, crash or hang. The budget is guest time, as
// the programs' is (every repeated iteration and every wait counts), only
// smaller: an input that runs for seconds has found a way round it, and
// shows up as a timeout. Each input runs twice, with the fast form of image
// code and with the interpreter alone: memory, planes, latches and registers
// must agree.
//
//   input: DI (2 bytes) BX (2 bytes) choices (1 byte) image bytes...
//   choices: bit 0 DS = A000h (else the image's own segment), bit 1 IF,
//            bit 2 an interrupt request (line in bits 5-7), bit 3 mode 13h
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cpu.h"
#include "dos.h"
#include "machine.h"
#include "memory.h"
#include "pic.h"
#include "vga.h"

namespace {

constexpr uint64_t FUZZ_CALL_BUDGET = 50'000;  // 5 ms of guest time
constexpr size_t HEADER_BYTES = 5;

// A stop (a fault, a loop, the image ending the program) ends the run only.
void ignore_stop(int, const char*) {}

struct Outcome {
    std::vector<uint8_t> memory, planes;
    uint8_t latches[4];
    CpuState regs;
};

// One run of the input on a fresh machine; false when it cannot be set up.
bool run_once(const uint8_t* data, size_t size, bool fast, Outcome& outcome) {
    MachineOptions options;
    options.headless = true;
    options.manual_clock = true;
    machine_reset(options);
    machine_set_stop_hook(ignore_stop);
    cpu_set_call_budget(FUZZ_CALL_BUDGET);
    cpu_set_fast_images(fast);
    if (data[4] & 8) {
        REGS r{};
        r.x.ax = 0x13;
        int86(0x10, &r, &r);
    }

    size_t image_size = size - HEADER_BYTES;
    if (image_size > 0xFFF0) image_size = 0xFFF0;
    far_ptr image = farmalloc(image_size ? image_size : 1);
    if (is_null(image)) return false;
    copy_to_guest(linear_address(image), data + HEADER_BYTES, image_size);

    CpuState regs;
    set_reg16(regs, EDI, uint16_t(data[0] | (data[1] << 8)));
    set_reg16(regs, EBX, uint16_t(data[2] | (data[3] << 8)));
    regs.sregs[DS] = (data[4] & 1) ? 0xA000 : image.segment;
    regs.sregs[ES] = regs.sregs[DS];
    regs.eflags = 0x0002 | ((data[4] & 2) ? FLAG_IF : 0);
    if (data[4] & 4) pic_raise_irq(data[4] >> 5);
    call_image(image, regs);
    cpu_set_fast_images(true);
    outcome.memory.assign(memory_bytes, memory_bytes + MEMORY_SIZE);
    outcome.planes.assign(vga.plane_memory, vga.plane_memory + sizeof vga.plane_memory);
    std::memcpy(outcome.latches, vga.latches, sizeof outcome.latches);
    outcome.regs = regs;
    return true;
}

bool same_registers(const CpuState& a, const CpuState& b) {
    return std::memcmp(a.regs, b.regs, sizeof a.regs) == 0 && std::memcmp(a.sregs, b.sregs, sizeof a.sregs) == 0 &&
           a.eip == b.eip && a.eflags == b.eflags && a.interrupt_shadow == b.interrupt_shadow;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_BYTES) return 0;
    static Outcome interpreted, fast;
    if (!run_once(data, size, false, interpreted) || !run_once(data, size, true, fast)) return 0;
    if (interpreted.memory != fast.memory || interpreted.planes != fast.planes ||
        std::memcmp(interpreted.latches, fast.latches, 4) != 0 || !same_registers(interpreted.regs, fast.regs))
        __builtin_trap();  // the fast form did not do what the interpreter does
    return 0;
}
