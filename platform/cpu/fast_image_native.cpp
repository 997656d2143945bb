#include "fast_image_native.h"

#include "memory.h"

#if defined(__x86_64__) && __has_include(<xbyak/xbyak.h>)
#define XBYAK_NO_EXCEPTION
#include <xbyak/xbyak.h>

namespace {

// Straight-line stores: mov [rdi+disp], imm for each, add rdi,rsi for each
// row step. The buffer is written while it is read-write only and becomes
// read-execute when done: never writable and executable at once.
struct StoreCode : Xbyak::CodeGenerator {
    explicit StoreCode(size_t size) : Xbyak::CodeGenerator(size, Xbyak::DontSetProtectRWE) {}
};

// A generator whose buffer could not be had is never written to.
StoreCode* start(size_t size) {
    Xbyak::ClearError();
    auto* code = new StoreCode(size);
    if (Xbyak::GetError()) {
        Xbyak::ClearError();
        delete code;
        return nullptr;
    }
    return code;
}

// Longest encodings: mov dword [rdi+disp32], imm32 is 10 bytes, a row step 3.
constexpr size_t LINEAR_BYTES_PER_STORE = 10;
constexpr size_t PLANE_BYTES_PER_STORE = 4 * 8;

std::shared_ptr<void> finish(StoreCode* code, NativeStoreCode& entry) {
    std::shared_ptr<StoreCode> owner(code);
    if (Xbyak::GetError() || !code->setProtectModeRE(false)) {
        Xbyak::ClearError();
        return nullptr;
    }
    entry = code->getCode<NativeStoreCode>();
    return owner;
}

}  // namespace

bool native_stores_available() { return true; }

bool native_stores_linear(NativeStores& native, const ImageStore* stores, uint32_t count) {
    if (native.linear) return true;
    if (native.failed) return false;
    StoreCode* c = start(count * LINEAR_BYTES_PER_STORE + 64);
    if (!c) {
        native.failed = true;
        return false;
    }
    using namespace Xbyak::util;
    for (const ImageStore* s = stores; s != stores + count; ++s) {
        switch (s->size) {
        case 0: c->add(rdi, rsi); break;
        case 1: c->mov(c->byte[rdi + s->disp], uint8_t(s->value)); break;
        case 2: c->mov(c->word[rdi + s->disp], uint16_t(s->value)); break;
        default: c->mov(c->dword[rdi + s->disp], s->value); break;
        }
    }
    c->ret();
    native.owners[0] = finish(c, native.linear);
    if (!native.owners[0]) native.failed = true;
    return !native.failed;
}

// Byte b of a plane lies at vga_plane_index(b, plane). With the row start
// offset - shift a multiple of 4 (the row step is one too), byte disp + i of
// a row lies at a constant distance from memory + plane + row start.
bool native_stores_plane(NativeStores& native, const ImageStore* stores, uint32_t count, uint32_t shift) {
    if (native.plane[shift]) return true;
    if (native.failed) return false;
    StoreCode* c = start(count * PLANE_BYTES_PER_STORE + 64);
    if (!c) {
        native.failed = true;
        return false;
    }
    using namespace Xbyak::util;
    for (const ImageStore* s = stores; s != stores + count; ++s) {
        if (s->size == 0) {
            c->add(rdi, rsi);
            continue;
        }
        for (uint32_t i = 0; i < s->size; ++i) {
            uint32_t byte = shift + s->disp + i;
            c->mov(c->byte[rdi + (((byte & 3) << 16) + (byte & ~3u))], uint8_t(s->value >> (8 * i)));
        }
    }
    c->ret();
    native.owners[1 + shift] = finish(c, native.plane[shift]);
    if (!native.owners[1 + shift]) native.failed = true;
    return !native.failed;
}

#else

bool native_stores_available() { return false; }
bool native_stores_linear(NativeStores&, const ImageStore*, uint32_t) { return false; }
bool native_stores_plane(NativeStores&, const ImageStore*, uint32_t, uint32_t) { return false; }

#endif
