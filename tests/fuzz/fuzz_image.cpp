// Executes a random byte string as an image, as a blit runs one: it may
// fault, stop with a message, end the program or run out of its budget, but
// must never touch host memory, crash or hang. The budget is guest time, as
// the programs' is (every repeated iteration and every wait counts), only
// smaller: an input that runs for seconds has found a way round it, and
// shows up as a timeout.
//
//   input: DI (2 bytes) BX (2 bytes) DS and IRQ choice (1 byte) image bytes...
#include <cstddef>
#include <cstdint>

#include "cpu.h"
#include "dos.h"
#include "machine.h"
#include "memory.h"
#include "pic.h"

namespace {

constexpr uint64_t FUZZ_CALL_BUDGET = 50'000;  // 5 ms of guest time
constexpr size_t HEADER_BYTES = 5;

// A stop (a fault, a loop, the image ending the program) ends the run only.
void ignore_stop(int, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_BYTES) return 0;
    MachineOptions options;
    options.headless = true;
    options.manual_clock = true;
    machine_reset(options);
    machine_set_stop_hook(ignore_stop);
    cpu_set_call_budget(FUZZ_CALL_BUDGET);

    size_t image_size = size - HEADER_BYTES;
    if (image_size > 0xFFF0) image_size = 0xFFF0;
    far_ptr image = farmalloc(image_size ? image_size : 1);
    if (is_null(image)) return 0;
    copy_to_guest(linear_address(image), data + HEADER_BYTES, image_size);

    CpuState regs;
    set_reg16(regs, EDI, uint16_t(data[0] | (data[1] << 8)));
    set_reg16(regs, EBX, uint16_t(data[2] | (data[3] << 8)));
    regs.sregs[DS] = (data[4] & 1) ? 0xA000 : image.segment;
    regs.sregs[ES] = regs.sregs[DS];
    regs.eflags = 0x0002 | ((data[4] & 2) ? FLAG_IF : 0);
    if (data[4] & 4) pic_raise_irq(data[4] >> 5);
    call_image(image, regs);
    return 0;
}
