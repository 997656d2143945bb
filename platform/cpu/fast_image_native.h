// Native x86-64 code for a stretch of image stores, generated at run time
// (xbyak), with the portable store list beside it on any other host.
#pragma once
#include <cstdint>
#include <memory>

// One store of a stretch, in order; size 0 is the row step (add di,bx).
struct ImageStore {
    uint32_t value;
    uint16_t disp;
    uint8_t size;
};

// at: where DI points at the stretch's start (host memory); bx: the row step.
using NativeStoreCode = void (*)(uint8_t* at, uint64_t bx);

// The code of one stretch, made when first needed: into linear memory (RAM
// or chain-4 plane memory), and into one plane for each of the four byte
// shifts of DI (see native_stores_plane).
struct NativeStores {
    NativeStoreCode linear = nullptr;
    NativeStoreCode plane[4] = {};
    bool failed = false;  // the generator could not make code: the portable list runs
    std::shared_ptr<void> owners[5];
};

bool native_stores_available();
// Makes (once) the code that runs the stores as plain stores at at + row * bx + disp.
bool native_stores_linear(NativeStores& code, const ImageStore* stores, uint32_t count);
// Makes (once) the code that runs them into one plane of plane memory, for a
// start offset whose low two bits are `shift` and a row step that is a
// multiple of 4: it is called with at = memory + plane + (offset - shift).
bool native_stores_plane(NativeStores& code, const ImageStore* stores, uint32_t count, uint32_t shift);
