// The blit entries: what each hands the image, and what the caller finds afterwards.
#include "blit_entries.h"

#include <gtest/gtest.h>

#include "cpu.h"
#include "dos.h"
#include "image_builder.h"
#include "machine.h"

namespace {

constexpr int PROBE_VECTOR = 0x60;

// What the image saw at its first INT 60h, and where that INT stood.
CpuState seen;
far_ptr seen_at;
void probe_handler(CpuState& cpu) {
    seen = cpu;
    seen_at = MK_FP(frame_cs(cpu), frame_ip(cpu));
}

enum class Entry { b32, b16, normalized };
const char* entry_name(Entry e) { return e == Entry::b32 ? "blit_32" : e == Entry::b16 ? "blit_16" : "blit_normalized"; }

void blit(Entry entry, far_ptr destination, far_ptr image, uint32_t pitch, uint32_t x, uint32_t y) {
    switch (entry) {
    case Entry::b32: blit_32(destination, image, pitch, x, y); break;
    case Entry::b16: blit_16(destination, image, uint16_t(pitch), uint16_t(x), uint16_t(y)); break;
    case Entry::normalized: blit_normalized(destination, image, uint16_t(pitch), uint16_t(x), uint16_t(y)); break;
    }
}

const Bytes NON_PLANAR_PROBE = finish_image({0xCD, PROBE_VECTOR}, 1, 1);              // int 60h
const Bytes PLANAR_PROBE = finish_image({0x8B, 0xCF, 0xCD, PROBE_VECTOR}, 4, 1);      // mov cx,di; int 60h
const Bytes ALMOST_PLANAR_PROBE = finish_image({0x8B, 0xCE, 0xCD, PROBE_VECTOR}, 1, 1);  // mov cx,si: not the signature

// Upper halves the caller holds before the blit: the entries that hand over
// only DI and BX must leave them as they are.
constexpr uint32_t CALLER_EDI = 0x5A5A1111;
constexpr uint32_t CALLER_EBX = 0x3C3C2222;

struct BlitEntriesTest : testing::Test {
    void SetUp() override {
        machine_reset({.manual_clock = true, .headless = true});
        setvect(PROBE_VECTOR, native_handler_address(probe_handler));
        seen = {};
        seen_at = {};
    }
};

struct HandOverCase {
    Entry entry;
    const Bytes* image;
    far_ptr destination;
    uint32_t pitch, x, y;
    uint16_t ds;
    uint32_t edi;  // as the image sees it, upper half included
    uint32_t ebx;
};

const far_ptr VGA = MK_FP(0xA000, 0x0000);

// clang-format off
const HandOverCase HAND_OVER_CASES[] = {
    // entry              image                 destination       pitch    x      y      DS      EDI          EBX
    {Entry::b32,        &NON_PLANAR_PROBE,    VGA,               320,     0,     0,   0xA000, 0x00000000, 320},
    {Entry::b16,        &NON_PLANAR_PROBE,    VGA,               320,     0,     0,   0xA000, 0x5A5A0000, 0x3C3C0140},
    {Entry::normalized, &NON_PLANAR_PROBE,    VGA,               320,     0,     0,   0xA000, 0x5A5A0000, 0x3C3C0140},
    {Entry::b32,        &PLANAR_PROBE,        VGA,               320,     0,     0,   0xA000, 0x00000000, 320},
    {Entry::b16,        &PLANAR_PROBE,        VGA,               320,     0,     0,   0xA000, 0x5A5A0000, 0x3C3C0140},
    {Entry::normalized, &PLANAR_PROBE,        VGA,               320,     0,     0,   0xA000, 0x5A5A0000, 0x3C3C0140},
    // row 205 wraps in 16 bits: 205 * 320 = 65600
    {Entry::b16,        &NON_PLANAR_PROBE,    VGA,               320,     0,   205,   0xA000, 0x5A5A0040, 0x3C3C0140},
    {Entry::b32,        &NON_PLANAR_PROBE,    VGA,               320,     0,   205,   0xA000, 65600,      320},
    {Entry::b16,        &NON_PLANAR_PROBE,    MK_FP(0xA000, 0xFFF0), 320, 0x20,  0,   0xA000, 0x5A5A0010, 0x3C3C0140},
    {Entry::b32,        &NON_PLANAR_PROBE,    MK_FP(0xA000, 0xFFF0), 320, 0x20,  0,   0xA000, 0x00010010, 320},
    // the 32-bit product keeps its low 32 bits; EBX carries the whole pitch
    {Entry::b32,        &NON_PLANAR_PROBE,    VGA,           0x10000,     7, 0x10000, 0xA000, 7,          0x10000},
    {Entry::b32,        &NON_PLANAR_PROBE,    VGA,           0x10001,     3,     2,   0xA000, 0x00020005, 0x10001},
    // normalized: the position folded into DS, DI below 16 (64 for planar)
    {Entry::normalized, &NON_PLANAR_PROBE,    VGA,               320,   319,   199,   0xAF9F, 0x5A5A000F, 0x3C3C0140},
    {Entry::normalized, &PLANAR_PROBE,        VGA,               320,   319,   239,   0xA4AF, 0x5A5A003F, 0x3C3C0140},
    {Entry::normalized, &PLANAR_PROBE,        VGA,               320,     5,     0,   0xA000, 0x5A5A0005, 0x3C3C0140},
    {Entry::normalized, &NON_PLANAR_PROBE,    MK_FP(0xA000, 0x0010), 320, 0,     0,   0xA001, 0x5A5A0000, 0x3C3C0140},
    {Entry::normalized, &NON_PLANAR_PROBE,    VGA,               320, 65535,     0,   0xAFFF, 0x5A5A000F, 0x3C3C0140},
    {Entry::normalized, &ALMOST_PLANAR_PROBE, VGA,               320,    37,     0,   0xA002, 0x5A5A0005, 0x3C3C0140},
    {Entry::normalized, &PLANAR_PROBE,        VGA,               320,    37,     0,   0xA000, 0x5A5A0025, 0x3C3C0140},
    // the largest linear position, 2^32 - 1: the quotient cut to 16 bits, the segment sum wrapping
    {Entry::normalized, &NON_PLANAR_PROBE,    MK_FP(0x1000, 0xFFFF), 0xFFFF, 0xFFFF, 0xFFFF, 0x0FFF, 0x5A5A000F, 0x3C3CFFFF},
};
// clang-format on

TEST_F(BlitEntriesTest, HandsTheImageDsDiAndBx) {
    for (const HandOverCase& c : HAND_OVER_CASES) {
        SCOPED_TRACE(testing::Message() << entry_name(c.entry) << " pitch " << c.pitch << " x " << c.x << " y " << c.y
                                        << " destination " << std::hex << c.destination.segment << ":" << c.destination.offset);
        far_ptr image = load_into_far_heap(*c.image);
        CpuState& cpu = cpu_registers();
        cpu.regs[EDI] = CALLER_EDI;
        cpu.regs[EBX] = CALLER_EBX;
        blit(c.entry, c.destination, image, c.pitch, c.x, c.y);
        EXPECT_EQ(seen.sregs[DS], c.ds);
        EXPECT_EQ(seen.regs[EDI], c.edi);
        EXPECT_EQ(seen.regs[EBX], c.ebx);
        farfree(image);
    }
}

TEST_F(BlitEntriesTest, CallsTheImageInPlace) {
    Bytes code = {0x90, 0x90, 0x90, 0x90};
    code.insert(code.end(), NON_PLANAR_PROBE.begin(), NON_PLANAR_PROBE.end());
    far_ptr block = load_into_far_heap(code);
    far_ptr image = MK_FP(block.segment, 4);
    for (Entry entry : {Entry::b32, Entry::b16, Entry::normalized}) {
        SCOPED_TRACE(entry_name(entry));
        seen_at = {};
        blit(entry, VGA, image, 320, 10, 10);
        EXPECT_EQ(seen_at, MK_FP(block.segment, 6));  // just after the INT 60h at the image's first byte
    }
}

TEST_F(BlitEntriesTest, GivesTheCallerItsRegistersBack) {
    far_ptr image = load_into_far_heap(clobbering_image());
    const GeneralRegister all[] = {EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI};
    struct Restored {
        Entry entry;
        std::vector<GeneralRegister> whole, low_half;
    };
    const Restored cases[] = {
        {Entry::b32, {EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI}, {}},
        {Entry::b16, {ESP}, {EAX, ECX, EDX, EBX, EBP, ESI, EDI}},
        {Entry::normalized, {ESP}, {EBP, ESI, EDI}},
    };
    for (const Restored& c : cases) {
        SCOPED_TRACE(entry_name(c.entry));
        CpuState& cpu = cpu_registers();
        for (GeneralRegister r : all) cpu.regs[r] = 0x01010101u * (r + 1);
        cpu.sregs[SS] = PLATFORM_STACK_SEGMENT;
        cpu.regs[ESP] = 0xFF00;
        cpu.sregs[DS] = 0x1234;
        cpu.sregs[ES] = 0x4321;
        const CpuState before = cpu;
        blit(c.entry, VGA, image, 320, 100, 100);
        for (GeneralRegister r : c.whole) EXPECT_EQ(cpu.regs[r], before.regs[r]) << "register " << int(r);
        for (GeneralRegister r : c.low_half) {
            EXPECT_EQ(reg16(cpu, r), reg16(before, r)) << "register " << int(r);
            EXPECT_EQ(cpu.regs[r] >> 16, 0xDEADu) << "upper half of register " << int(r);
        }
        EXPECT_EQ(cpu.sregs[DS], 0x1234);
        EXPECT_EQ(cpu.sregs[SS], PLATFORM_STACK_SEGMENT);
        EXPECT_NE(cpu.sregs[ES], 0x4321) << "ES is the image's to change";
    }
}

// The entries draw through the image: a 2x2 icon lands at the position in
// the destination, and nothing else is written there.
TEST_F(BlitEntriesTest, DrawsTheImageAtThePosition) {
    far_ptr image = load_into_far_heap(icon_image({1, 2, 3, 4}, 2, 2));
    far_ptr surface = farmalloc(65536);
    for (Entry entry : {Entry::b32, Entry::b16, Entry::normalized}) {
        SCOPED_TRACE(entry_name(entry));
        memory_start_write_log();
        blit(entry, MK_FP(surface.segment, 0x100), image, 320, 7, 3);
        memory_stop_write_log();
        std::vector<std::pair<uint32_t, uint8_t>> written;
        uint32_t base = linear_address(surface);
        for (const WriteRecord& w : memory_write_log())
            if (w.address >= base && w.address < base + 65536) written.push_back({w.address - base, w.value});
        uint32_t at = 0x100 + 3 * 320 + 7;
        std::vector<std::pair<uint32_t, uint8_t>> expected = {{at, 1}, {at + 1, 2}, {at + 320, 3}, {at + 321, 4}};
        EXPECT_EQ(written, expected);
    }
}

}  // namespace
