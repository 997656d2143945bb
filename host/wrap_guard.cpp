#include "wrap_guard.h"

#include <cstdio>

#include "dos.h"
#include "image_format.h"
#include "machine.h"

far_ptr saved_fault_vector;

namespace {

constexpr uint32_t SEGMENT_END = 0x10000;

// The store's bytes from CS:IP, each offset wrapping within CS as fetches do.
void fetch_store_bytes(uint16_t cs, uint16_t ip, uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) bytes[i] = peekb(cs, uint16_t(ip + i));
}

// The displacement of a store form, sign-extended as the processor takes it.
uint16_t store_displacement(const uint8_t* bytes) {
    const uint8_t* modrm = bytes[0] == OPERAND_SIZE_PREFIX ? bytes + 2 : bytes + 1;
    if (*modrm == MODRM_DI_DISP8) return uint16_t(int16_t(int8_t(modrm[1])));
    return uint16_t(modrm[1] | (modrm[2] << 8));
}

// True when the store's bytes run past offset FFFFh: only then can the
// processor have raised exception 13 at it. An entry through the vector at a
// store that fits (a software INT 0Dh, interrupt line 5) is no wrap fault.
bool store_straddles_segment_end(const uint8_t* bytes, uint16_t di) {
    uint32_t size = bytes[0] == OPERAND_SIZE_PREFIX ? 4 : 2;
    uint32_t address = uint16_t(di + store_displacement(bytes));
    return address + size > SEGMENT_END;
}

}  // namespace

void install_wrap_guard() {
    saved_fault_vector = getvect(FAULT_VECTOR);
    setvect(FAULT_VECTOR, native_handler_address(wrap_guard_handler));
}

void remove_wrap_guard() { setvect(FAULT_VECTOR, saved_fault_vector); }

void wrap_guard_handler(CpuState& cpu) {
    uint16_t ip = frame_ip(cpu);
    uint16_t cs = frame_cs(cpu);
    uint8_t bytes[5];
    fetch_store_bytes(cs, ip, bytes, 5);

    if (!is_faulting_store(bytes) || !store_straddles_segment_end(bytes, reg16(cpu, EDI))) {
        char message[64];
        std::snprintf(message, sizeof message, "segment wrap fault at %04X:%04X\n", cs, ip);
        machine_stop(1, message);
        return;
    }
    set_reg16(cpu, EDX, reg16(cpu, EBX));  // the handler's scratch, as it leaves them
    cpu.sregs[ES] = cs;
    set_frame_ip(cpu, uint16_t(ip + store_length(bytes)));
}
