// The window onto the planes: where a CPU byte lands under each addressing,
// Read Map Select, the latches and the graphics controller's write modes.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "memory.h"
#include "dos.h"
#include "ports.h"
#include "vga_test_support.h"

namespace {

// Bit 2 turns odd/even addressing off and bit 3 turns chain-4 on. 06h therefore leaves the plane
// choice to the Map Mask, 0Eh adds chain-4, and 02h has both bits clear, which gives odd/even.
constexpr uint8_t PLANAR = 0x06;     // Memory Mode: chain-4 and odd/even off
constexpr uint8_t CHAIN_4 = 0x0E;
constexpr uint8_t ODD_EVEN = 0x02;

// Goes through mem_read8 rather than vga_plane, so the adapter decodes the address. The read also
// loads the latches from all four planes, and several tests call it for that alone and drop the
// result.
uint8_t window_read(uint32_t offset) { return mem_read8(VGA_WINDOW_START + offset); }
void window_write(uint32_t offset, uint8_t value) { mem_write8(VGA_WINDOW_START + offset, value); }

class VgaMemory : public VgaTest {
protected:
    // Each test starts from the mode 13h registers and sets just those it is about. Inside a test
    // nothing is reset between table cases, so a case has to program every register that an
    // earlier case may have changed.
    void SetUp() override {
        VgaTest::SetUp();
        vga_set_mode_13h();
    }
    // Stores straight into plane memory, past the Map Mask, the write mode and the Bit Mask, so
    // test data goes in whatever the registers hold.
    void set_plane_bytes(uint16_t address, const uint8_t (&bytes)[4]) {
        for (int p = 0; p < 4; ++p) vga_plane(p, address) = bytes[p];
    }
};

struct WindowWriteCase {
    const char* name;
    uint8_t memory_mode;
    uint8_t map_mask;
    uint16_t offset;
    // Under chain-4 this is the offset with its low two bits cleared, and those bits pick the
    // plane: 1233h lands at 1230h in plane 3. Under odd/even only bit 0 is cleared.
    uint16_t plane_address;   // where the byte must land
    // Bit p stands for plane p. It is what addressing selects ANDed with the Map Mask: an even
    // odd/even byte selects planes 0 and 2 (05h), and Map Mask 03h leaves 01h. Zero means that the
    // store must change nothing.
    uint8_t planes;           // in which planes
};

constexpr WindowWriteCase WINDOW_WRITES[] = {
    // name                      memory    map   offset  lands at  planes
    {"planar, all planes",       PLANAR,   0x0F, 0x1234, 0x1234,   0x0F},
    {"planar, planes 0 and 2",   PLANAR,   0x05, 0x1234, 0x1234,   0x05},
    {"planar, Map Mask 0",       PLANAR,   0x00, 0x1234, 0x1234,   0x00},
    {"chain-4, plane 0",         CHAIN_4,  0x0F, 0x1230, 0x1230,   0x01},
    {"chain-4, plane 3",         CHAIN_4,  0x0F, 0x1233, 0x1230,   0x08},
    {"chain-4, plane masked",    CHAIN_4,  0x07, 0x1233, 0x1230,   0x00},
    {"odd/even, odd byte",       ODD_EVEN, 0x0F, 0x0101, 0x0100,   0x0A},
    {"odd/even, even byte",      ODD_EVEN, 0x03, 0x0100, 0x0100,   0x01},
};

TEST_F(VgaMemory, AWindowByteLandsWhereMemoryModeAndMapMaskSay) {
    for (const WindowWriteCase& c : WINDOW_WRITES) {
        SCOPED_TRACE(c.name);
        // The fill differs from the stored 5Ah, so each byte that was written shows up as a
        // change. It is renewed per case, or the bytes of the previous case would be counted too.
        std::memset(vga.plane_memory, 0xEE, sizeof vga.plane_memory);
        write_seq(SEQ_MEMORY_MODE, c.memory_mode);
        write_seq(SEQ_MAP_MASK, c.map_mask);
        window_write(c.offset, 0x5A);
        // Counting over all 256 KB catches a store that reaches the right byte and a wrong one as
        // well. For planes 0Ah the count must be 2.
        int changed = 0;
        for (int p = 0; p < 4; ++p)
            for (int a = 0; a < 65536; ++a) changed += vga_plane(p, a) != 0xEE;
        EXPECT_EQ(changed, std::popcount(c.planes)) << "no other byte changes";
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(vga_plane(p, c.plane_address), (c.planes >> p) & 1 ? 0x5A : 0xEE) << "plane " << p;
    }
}

TEST_F(VgaMemory, ReadMapSelectPicksThePlaneUnchainedAndTheLowBitsDoUnderChain4) {
    set_plane_bytes(0x0010, {0xA0, 0xA1, 0xA2, 0xA3});
    write_seq(SEQ_MEMORY_MODE, PLANAR);
    for (uint8_t p = 0; p < 4; ++p) {
        write_gc(GC_READ_MAP_SELECT, p);
        EXPECT_EQ(window_read(0x0010), 0xA0 + p);
    }
    write_seq(SEQ_MEMORY_MODE, CHAIN_4);
    // Read Map Select stays at plane 0 while the four offsets must still give A0h to A3h, which
    // shows that chain-4 takes the plane from address bits 0-1 and ignores this register.
    write_gc(GC_READ_MAP_SELECT, 0);
    for (uint8_t p = 0; p < 4; ++p) EXPECT_EQ(window_read(0x0010u + p), 0xA0 + p);
}

TEST_F(VgaMemory, BitMaskZeroStoresTheLatchesOfTheLastReadThroughTheMapMask) {
    write_seq(SEQ_MEMORY_MODE, PLANAR);
    set_plane_bytes(0x0100, {0x11, 0x22, 0x33, 0x44});
    set_plane_bytes(0x0200, {0xAA, 0xAA, 0xAA, 0xAA});
    set_plane_bytes(0x0300, {0xBB, 0xBB, 0xBB, 0xBB});
    // Fills the latches with 11h, 22h, 33h and 44h. It has to come before the stores, and no other
    // window read may come between, since that would load the latches again.
    window_read(0x0100);
    // A clear mask bit takes that bit from the latch instead of the CPU byte, so with 00h a store
    // copies four plane bytes at once. Map Mask 0Bh then lets planes 0, 1 and 3 through.
    write_gc(GC_BIT_MASK, 0x00);
    write_seq(SEQ_MAP_MASK, 0x0B);
    window_write(0x0200, 0x99);  // the value written does not matter
    EXPECT_EQ(vga_plane(0, 0x0200), 0x11);
    EXPECT_EQ(vga_plane(1, 0x0200), 0x22);
    EXPECT_EQ(vga_plane(2, 0x0200), 0xAA) << "plane 2 disabled by the Map Mask";
    EXPECT_EQ(vga_plane(3, 0x0200), 0x44);

    write_seq(SEQ_MAP_MASK, 0x0F);
    window_write(0x0300, 0x00);  // writes leave the latches alone: a second copy of the same bytes
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vga_plane(p, 0x0300), 0x11 * (p + 1));

    write_gc(GC_BIT_MASK, 0xFF);
    window_write(0x0300, 0x77);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vga_plane(p, 0x0300), 0x77) << "Bit Mask FFh: the CPU byte";
}

// One store in terms of its inputs. The latches are loaded by a real window read, and expected[p]
// is the byte plane p must hold afterwards.
struct GraphicsWriteCase {
    const char* name;
    // Bit 6, the 256-colour shift that mode 13h uses, stays set in the table, so the cases differ
    // in the write mode alone.
    uint8_t mode;            // Graphics Mode register (write mode in bits 0-1)
    uint8_t enable_set_reset, set_reset;
    uint8_t rotate;          // Data Rotate register: count in bits 0-2, function in bits 3-4
    uint8_t bit_mask;
    uint8_t value;
    uint8_t latches[4];
    uint8_t expected[4];
};

// In write mode 3 the CPU byte narrows the Bit Mask: F0h & 3Ch = 30h. Set/Reset 03h gives planes 0
// and 1 ones and the others zeros, so latch 00h becomes 30h in plane 0 and latch FFh becomes CFh
// in plane 2. In write mode 2 the value's bit p fills plane p: 05h under mask F0h turns latch 11h
// into F1h and 22h into 02h.
constexpr GraphicsWriteCase GRAPHICS_WRITES[] = {
    // name                        mode  esr   sr    rotate mask  value  latches                   expected
    {"write mode 0, plain",        0x40, 0x00, 0x00, 0x00,  0xFF, 0x5A, {0x01, 0x02, 0x03, 0x04}, {0x5A, 0x5A, 0x5A, 0x5A}},
    {"set/reset on all planes",    0x40, 0x0F, 0x05, 0x00,  0xFF, 0x5A, {0x01, 0x02, 0x03, 0x04}, {0xFF, 0x00, 0xFF, 0x00}},
    {"set/reset on planes 0-1",    0x40, 0x03, 0x01, 0x00,  0xFF, 0x5A, {0x01, 0x02, 0x03, 0x04}, {0xFF, 0x00, 0x5A, 0x5A}},
    {"rotate right by 4",          0x40, 0x00, 0x00, 0x04,  0xFF, 0x5A, {0x01, 0x02, 0x03, 0x04}, {0xA5, 0xA5, 0xA5, 0xA5}},
    {"rotate right by 1",          0x40, 0x00, 0x00, 0x01,  0xFF, 0x03, {0x01, 0x02, 0x03, 0x04}, {0x81, 0x81, 0x81, 0x81}},
    {"AND with the latches",       0x40, 0x00, 0x00, 0x08,  0xFF, 0xF0, {0xFF, 0x0F, 0x3C, 0x00}, {0xF0, 0x00, 0x30, 0x00}},
    {"OR with the latches",        0x40, 0x00, 0x00, 0x10,  0xFF, 0xF0, {0xFF, 0x0F, 0x3C, 0x00}, {0xFF, 0xFF, 0xFC, 0xF0}},
    {"XOR with the latches",       0x40, 0x00, 0x00, 0x18,  0xFF, 0xF0, {0xFF, 0x0F, 0x3C, 0x00}, {0x0F, 0xFF, 0xCC, 0xF0}},
    {"Bit Mask 0Fh",               0x40, 0x00, 0x00, 0x00,  0x0F, 0xFF, {0x00, 0xF0, 0xAA, 0x55}, {0x0F, 0xFF, 0xAF, 0x5F}},
    {"write mode 1: the latches",  0x41, 0x00, 0x00, 0x00,  0xFF, 0x5A, {0x01, 0x02, 0x03, 0x04}, {0x01, 0x02, 0x03, 0x04}},
    {"write mode 2: colour bits",  0x42, 0x00, 0x00, 0x00,  0xF0, 0x05, {0x11, 0x22, 0x33, 0x44}, {0xF1, 0x02, 0xF3, 0x04}},
    {"write mode 3: masked colour",0x43, 0x00, 0x03, 0x00,  0x3C, 0xF0, {0x00, 0x00, 0xFF, 0xFF}, {0x30, 0x30, 0xCF, 0xCF}},
};

TEST_F(VgaMemory, GraphicsControllerCombinesTheCpuByteTheLatchesAndItsRegisters) {
    write_seq(SEQ_MEMORY_MODE, PLANAR);
    for (const GraphicsWriteCase& c : GRAPHICS_WRITES) {
        SCOPED_TRACE(c.name);
        // The latches are loaded at 0400h and the store goes to 0500h, so the source bytes are
        // never overwritten by the result. The Map Mask is left as mode 13h has it, and the
        // expected bytes need all four planes enabled.
        set_plane_bytes(0x0400, c.latches);
        window_read(0x0400);
        write_gc(GC_MODE, c.mode);
        write_gc(GC_ENABLE_SET_RESET, c.enable_set_reset);
        write_gc(GC_SET_RESET, c.set_reset);
        write_gc(GC_DATA_ROTATE, c.rotate);
        write_gc(GC_BIT_MASK, c.bit_mask);
        window_write(0x0500, c.value);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(vga_plane(p, 0x0500), c.expected[p]) << "plane " << p;
    }
}

TEST_F(VgaMemory, ReadMode1GivesTheBitsThatMatchTheCompareColour) {
    write_seq(SEQ_MEMORY_MODE, PLANAR);
    set_plane_bytes(0x0040, {0xF0, 0xCC, 0xAA, 0x00});
    // Bit 3 selects read mode 1, in which a result bit is 1 where the planes that count all equal
    // their Color Compare bit. Planes 1 and 3 are compared with 0, so they enter inverted: F0h &
    // 33h & AAh & FFh = 20h.
    write_gc(GC_MODE, 0x48);
    write_gc(GC_COLOR_COMPARE, 0x05);     // planes 0 and 2 set, 1 and 3 clear
    write_gc(GC_COLOR_DONT_CARE, 0x0F);
    EXPECT_EQ(window_read(0x0040), 0xF0 & 0x33 & 0xAA & 0xFF);
    write_gc(GC_COLOR_DONT_CARE, 0x01);   // only plane 0 counts
    EXPECT_EQ(window_read(0x0040), 0xF0);
}

// Multiplying by 7 gives 256 different bytes within a page, and adding the page number keeps pages
// from repeating: offset 0000h gives 01h and 0100h gives 02h. A byte that lands in the wrong place
// is thus likely to differ.
uint8_t pattern(uint32_t a) { return uint8_t(a * 7 + (a >> 8) + 1); }

TEST_F(VgaMemory, Chain4UsesEveryFourthByteOfEachPlaneAsUnchainedAccessSeesThem) {
    std::memset(vga.plane_memory, 0, sizeof vga.plane_memory);
    for (uint32_t a = 0; a < 0x10000; ++a) window_write(a, pattern(a));  // mode 13h: chain-4
    write_seq(SEQ_MEMORY_MODE, PLANAR);
    for (uint8_t p = 0; p < 4; ++p) {
        write_gc(GC_READ_MAP_SELECT, p);
        for (uint32_t address = 0; address < 0x10000; ++address) {
            // Window byte 0012h went to plane 2 at 0010h, so unchained plane 2 shows pattern(12h)
            // there. Addresses that are not multiples of 4 keep the zero from the clearing above.
            uint8_t expected = (address & 3) == 0 ? pattern(address | p) : 0;
            ASSERT_EQ(window_read(address), expected) << "plane " << int(p) << " byte " << address;
        }
    }

    // And back: bytes written unchained at multiples of 4 are the chain-4 bytes.
    write_seq(SEQ_MAP_MASK, 0x04);
    // With the Map Mask at plane 2, offset 0120h unchained is the byte chain-4 shows at 0120h + 2.
    // Its neighbour at 0121h lies in plane 1 and must keep its pattern.
    window_write(0x0120, 0x3C);
    write_seq(SEQ_MEMORY_MODE, CHAIN_4);
    EXPECT_EQ(window_read(0x0122), 0x3C);
    EXPECT_EQ(window_read(0x0121), pattern(0x0121));
}

// Word and doubleword stores into the window take a pass of their own where
// the registers allow; they must leave the planes exactly as the same bytes
// stored one at a time do.
struct WideStoreCase {
    const char* name;
    uint8_t memory_mode, map_mask, mode, enable_set_reset, rotate, bit_mask, misc;
};

// The cases mix plain register settings with ones that need the latches, rotation, Set/Reset or a
// partial Bit Mask. The Misc column chooses the memory map: 05h the 64 KB at A0000, 01h 128 KB,
// 0Dh the area at B8000, where stores to this window must have no effect in either form.
constexpr WideStoreCase WIDE_STORES[] = {
    // name                          memory    map   mode  en.s/r rotate mask  misc
    {"chain-4, all planes",          CHAIN_4,  0x0F, 0x40, 0x00,  0x00,  0xFF, 0x05},
    {"chain-4, planes 0 and 3",      CHAIN_4,  0x09, 0x40, 0x00,  0x00,  0xFF, 0x05},
    {"chain-4, 128 KB map",          CHAIN_4,  0x0F, 0x40, 0x00,  0x00,  0xFF, 0x01},
    {"planar, all planes",           PLANAR,   0x0F, 0x40, 0x00,  0x00,  0xFF, 0x05},
    {"planar, plane 2",              PLANAR,   0x04, 0x40, 0x00,  0x00,  0xFF, 0x05},
    {"planar, Map Mask 0",           PLANAR,   0x00, 0x40, 0x00,  0x00,  0xFF, 0x05},
    {"odd/even",                     ODD_EVEN, 0x0F, 0x50, 0x00,  0x00,  0xFF, 0x05},
    {"chain-4, write mode 1",        CHAIN_4,  0x0F, 0x41, 0x00,  0x00,  0xFF, 0x05},
    {"chain-4, Bit Mask 3Ch",        CHAIN_4,  0x0F, 0x40, 0x00,  0x00,  0x3C, 0x05},
    {"planar, rotate 3 and XOR",     PLANAR,   0x0F, 0x40, 0x00,  0x1B,  0xFF, 0x05},
    {"planar, set/reset planes 1,2", PLANAR,   0x0F, 0x40, 0x06,  0x00,  0xFF, 0x05},
    {"planar, write mode 2",         PLANAR,   0x0F, 0x42, 0x00,  0x00,  0xFF, 0x05},
    {"planar, write mode 3",         PLANAR,   0x0F, 0x43, 0x00,  0x02,  0x0F, 0x05},
    {"text memory mapped at B8000",  CHAIN_4,  0x0F, 0x40, 0x00,  0x00,  0xFF, 0x0D},
};

// Aligned and not, at a page's end, across pages, at the window's end and past it.
constexpr uint32_t WIDE_STORE_OFFSETS[] = {0x0000, 0x1231, 0x1232, 0x1233, 0x2FFC, 0x2FFE, 0xFFFC, 0xFFFE};

// Compares two ways of storing and not against fixed bytes, so it relies on the byte-store tests
// above for what the right result is.
TEST_F(VgaMemory, WordAndDoublewordStoresLeaveThePlanesAsTheirBytesDo) {
    // Four different bytes, so a swapped or repeated byte shows. Stored low byte first they are
    // E5h, 17h, 4Ah, 8Ch, and a word store takes the first two.
    constexpr uint32_t VALUE = 0x8C4A17E5;
    static uint8_t after_wide_store[4][65536];
    for (const WideStoreCase& c : WIDE_STORES) {
        SCOPED_TRACE(c.name);
        write_seq(SEQ_MEMORY_MODE, c.memory_mode);
        write_seq(SEQ_MAP_MASK, c.map_mask);
        write_gc(GC_MODE, c.mode);
        write_gc(GC_ENABLE_SET_RESET, c.enable_set_reset);
        // Planes 1 and 3 get ones. Together with Enable Set/Reset 06h, plane 1 is filled with FFh
        // and plane 2 with 00h, so both values are covered.
        write_gc(GC_SET_RESET, 0x0A);
        write_gc(GC_DATA_ROTATE, c.rotate);
        write_gc(GC_BIT_MASK, c.bit_mask);
        write_gc(GC_MISC, c.misc);
        for (uint32_t size : {2u, 4u}) {
            for (uint32_t offset : WIDE_STORE_OFFSETS) {
                SCOPED_TRACE(testing::Message() << size << " bytes at " << std::hex << offset);
                // Rebuilds the planes and the latches before storing, so both runs start from the
                // same state. The added 40h per plane makes the planes differ at equal addresses,
                // which exposes a byte put in the wrong plane.
                auto run = [&](bool wide) {
                    for (uint32_t a = 0; a < 0x10000; ++a)
                        for (int p = 0; p < 4; ++p) vga_plane(p, a) = uint8_t(pattern(a) + 0x40 * p);
                    set_plane_bytes(0x0400, {0x11, 0x22, 0x33, 0x44});
                    window_read(0x0400);  // the latches, for the modes that use them
                    uint32_t address = VGA_WINDOW_START + offset;
                    if (!wide) for (uint32_t i = 0; i < size; ++i) mem_write8(address + i, uint8_t(VALUE >> (8 * i)));
                    else if (size == 4) mem_write32(address, VALUE);
                    else mem_write16(address, uint16_t(VALUE));
                };
                run(true);
                std::memcpy(after_wide_store, vga.plane_memory, sizeof vga.plane_memory);
                run(false);
                EXPECT_EQ(std::memcmp(after_wide_store, vga.plane_memory, sizeof vga.plane_memory), 0);
            }
        }
    }
}

TEST_F(VgaMemory, WindowDoesNotAnswerWhileTextMemoryIsMappedAtB8000) {
    vga_set_text_mode();
    // Cleared after the mode set, so whatever that leaves in the planes does not matter. Offsets 0
    // and 1 would both land at plane address 0 under odd/even addressing, which is why checking
    // that address covers both stores.
    std::memset(vga.plane_memory, 0, sizeof vga.plane_memory);
    window_write(0x0000, 0x12);
    window_write(0x0001, 0x34);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vga_plane(p, 0), 0);
    EXPECT_EQ(window_read(0x0000), 0xFF);
}

}  // namespace
