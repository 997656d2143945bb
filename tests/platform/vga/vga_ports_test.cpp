// The register files through their ports: both ways of writing an indexed
// register, the CRT controller's write protection, the attribute
// controller's flip-flop, and the DAC.
#include <gtest/gtest.h>

#include "dos.h"
#include "ports.h"
#include "vga_test_support.h"

namespace {

using VgaPorts = VgaTest;

struct IndexedRegister {
    const char* name;
    uint16_t index_port;
    uint8_t index;
    uint8_t value;
};

// The CRT controller entries all have indexes above 7, so its write protection cannot block them,
// whatever state it is in.
constexpr IndexedRegister INDEXED_REGISTERS[] = {
    {"Map Mask", SEQ_INDEX_PORT, SEQ_MAP_MASK, 0x05},
    {"Memory Mode", SEQ_INDEX_PORT, SEQ_MEMORY_MODE, 0x06},
    {"Read Map Select", GC_INDEX_PORT, GC_READ_MAP_SELECT, 0x02},
    {"Bit Mask", GC_INDEX_PORT, GC_BIT_MASK, 0x00},
    {"Start Address High", CRTC_INDEX_PORT, CRTC_START_HIGH, 0x4B},
    {"Offset", CRTC_INDEX_PORT, CRTC_OFFSET, 0x2D},
    {"Line Compare", CRTC_INDEX_PORT, CRTC_LINE_COMPARE, 0x8F},
};

TEST_F(VgaPorts, IndexedRegistersTakeAWordOrIndexThenDataAndReadBack) {
    for (const IndexedRegister& r : INDEXED_REGISTERS) {
        SCOPED_TRACE(r.name);
        uint16_t data_port = uint16_t(r.index_port + 1);
        // A word output puts its low byte in the index port and its high byte in the data port
        // after it: Map Mask with 05h goes out as 0502h.
        outpw(r.index_port, unsigned(r.index | (r.value << 8)));
        outp(r.index_port, r.index);
        EXPECT_EQ(inp(data_port), r.value) << "after a 16-bit output";

        outp(r.index_port, r.index);
        // The complement differs from the first value in every bit, so a write that is lost cannot
        // pass on the old contents. Reading back FAh for Map Mask also means that all eight bits
        // are kept.
        outp(data_port, uint8_t(~r.value));
        outp(r.index_port, r.index);
        EXPECT_EQ(inp(data_port), uint8_t(~r.value)) << "after index, then data";
    }
}

TEST_F(VgaPorts, ProtectionBitLocksCrtcIndexesZeroToSevenExceptLineCompareBit8) {
    vga_set_mode_13h();
    // Bit 7 of index 11h locks indexes 0 to 7. The register itself lies above that range, so the
    // lock can be lifted again through the same port.
    write_crtc(CRTC_VERTICAL_RETRACE_END, 0x8E);  // protected
    uint8_t before[8];
    for (uint8_t i = 0; i < 8; ++i) before[i] = read_crtc(i);

    for (uint8_t i = 0; i < 7; ++i) {
        write_crtc(i, uint8_t(~before[i]));
        EXPECT_EQ(read_crtc(i), before[i]) << "index " << int(i);
    }
    // Every bit is offered inverted, and only bit 4, which is bit 8 of Line Compare, may get
    // through. The split can therefore be moved without unlocking the timing.
    write_crtc(CRTC_OVERFLOW, uint8_t(~before[7]));
    EXPECT_EQ(read_crtc(CRTC_OVERFLOW), before[7] ^ 0x10) << "only bit 4 of index 7 changes";

    write_crtc(CRTC_VERTICAL_RETRACE_END, 0x0E);  // unprotected
    write_crtc(CRTC_HORIZONTAL_TOTAL, 0x6B);
    write_crtc(CRTC_OVERFLOW, 0x3E);
    EXPECT_EQ(read_crtc(CRTC_HORIZONTAL_TOTAL), 0x6B);
    EXPECT_EQ(read_crtc(CRTC_OVERFLOW), 0x3E);
    // Indexes from 8 on are never protected.
    write_crtc(CRTC_VERTICAL_RETRACE_END, 0x8E);
    write_crtc(CRTC_MAX_SCAN_LINE, 0x01);
    EXPECT_EQ(read_crtc(CRTC_MAX_SCAN_LINE), 0x01);
}

TEST_F(VgaPorts, ReadingInputStatusMakesTheAttributePortExpectAnIndex) {
    vga_set_mode_13h();
    // Read for its side effect alone: it puts the flip-flop in the index state, whatever was
    // written before. 33h is then index 13h plus the display bit 20h.
    inp(INPUT_STATUS_1_PORT);
    outp(ATTR_PORT, 0x33);  // index 13h, display on
    outp(ATTR_PORT, 0x04);  // panning 4
    EXPECT_EQ(vga.attr[ATTR_PIXEL_PANNING], 0x04);

    outp(ATTR_PORT, 0x30);  // taken as an index: the flip-flop alternates
    outp(ATTR_PORT, 0x61);
    EXPECT_EQ(vga.attr[ATTR_MODE_CONTROL], 0x61);

    outp(ATTR_PORT, 0x33);                  // index 13h ...
    inp(INPUT_STATUS_1_PORT);               // ... abandoned: the next byte is an index again
    outp(ATTR_PORT, 0x30);
    EXPECT_EQ(inp(ATTR_PORT), 0x30) << "3C0 reads back the index with the display bit";
    EXPECT_EQ(inp(ATTR_DATA_READ_PORT), 0x61) << "3C1 reads the data of that index";
    // Taken as data for index 10h, so neither of the two reads above moved the flip-flop. Had one
    // done so, 41h would have become an index.
    outp(ATTR_PORT, 0x41);
    EXPECT_EQ(vga.attr[ATTR_MODE_CONTROL], 0x41);
    EXPECT_EQ(vga.attr[ATTR_PIXEL_PANNING], 0x04) << "panning untouched";
}

TEST_F(VgaPorts, DacTakesSixBitTriplesFromTheWriteIndexOnAndReadsThemBack) {
    // Starting at the last entry makes the second triple test the wrap. The index moves on after
    // each third byte, so six bytes fill entries 255 and 0 and leave it at 1.
    outp(DAC_WRITE_INDEX_PORT, 0xFF);
    const uint8_t written[6] = {0x3F, 0x40, 0x15, 0x01, 0x02, 0xFF};  // entries 255 and 0
    for (uint8_t v : written) outp(DAC_DATA_PORT, v);
    EXPECT_EQ(vga.dac[255][0], 0x3F);
    EXPECT_EQ(vga.dac[255][1], 0x00) << "6 bits kept";
    EXPECT_EQ(vga.dac[255][2], 0x15);
    EXPECT_EQ(vga.dac[0][0], 0x01) << "the index wraps to 0";
    EXPECT_EQ(vga.dac[0][2], 0x3F);
    EXPECT_EQ(inp(DAC_WRITE_INDEX_PORT), 0x01);

    outp(DAC_READ_INDEX_PORT, 0xFF);
    EXPECT_EQ(inp(DAC_READ_INDEX_PORT), 0x03) << "the DAC state says reading";
    // The written bytes cut to 6 bits: 40h comes back as 00h and FFh as 3Fh. Reading steps and
    // wraps the index just as writing does.
    const uint8_t expected[6] = {0x3F, 0x00, 0x15, 0x01, 0x02, 0x3F};
    for (uint8_t v : expected) EXPECT_EQ(inp(DAC_DATA_PORT), v);
}

TEST_F(VgaPorts, MiscellaneousOutputIsWrittenAt3C2AndReadAt3CC) {
    // The register has separate ports for writing and reading, so code that changes a single bit
    // must read 3CCh and write 3C2h.
    outp(MISC_WRITE_PORT, 0xE3);
    EXPECT_EQ(inp(MISC_READ_PORT), 0xE3);
}

}  // namespace
