// The decoder on raw bytes: length, operand size, ModR/M operand,
// displacement, immediates and segment, one row per encoding.
#include <gtest/gtest.h>

#include "cpu_handlers.h"
#include "cpu_test_support.h"

using namespace cpu_test;

namespace {

struct DecodeCase {
    const char* bytes;
    uint8_t length;
    uint8_t flags;     // DECODED_* that must be set (others clear, DECODED_TWO_BYTE aside)
    uint8_t reg, rm;
    uint16_t disp;
    uint32_t imm;
    uint16_t imm2;
    uint8_t segment;
    bool valid;
};

constexpr uint8_t M = DECODED_MEMORY, O = DECODED_OPSIZE;

// clang-format off
const DecodeCase DECODE_CASES[] = {
    // bytes                          len flags                 reg rm disp    imm         imm2    seg valid
    {"C6 45 10 AA",                   4,  M,                    0,  5, 0x0010, 0xAA,       0,      DS, true},   // mov byte [di+10h],0AAh
    {"C6 85 80 00 AA",                5,  M,                    0,  5, 0x0080, 0xAA,       0,      DS, true},   // mov byte [di+80h],0AAh
    {"C7 85 34 12 CD AB",             6,  M,                    0,  5, 0x1234, 0xABCD,     0,      DS, true},   // mov word [di+1234h],0ABCDh
    {"66 C7 45 F0 11 22 33 44",       8,  M | O,                0,  5, 0xFFF0, 0x44332211, 0,      DS, true},   // disp8 sign-extended
    {"66 C7 85 00 01 11 22 33 44",    9,  M | O,                0,  5, 0x0100, 0x44332211, 0,      DS, true},
    {"03 FB",                         2,  0,                    7,  3, 0,      0,          0,      DS, true},   // add di,bx
    {"26 8B 02",                      3,  M | DECODED_OVERRIDE, 0,  2, 0,      0,          0,      ES, true},   // es: mov ax,[bp+si]
    {"8B 46 02",                      3,  M,                    0,  6, 0x0002, 0,          0,      SS, true},   // mov ax,[bp+2]
    {"8B 06 34 12",                   4,  M,                    0,  6, 0x1234, 0,          0,      DS, true},   // mov ax,[1234h]
    {"A1 34 12",                      3,  0,                    1,  0, 0x1234, 0,          0,      DS, true},   // mov ax,[1234h]
    {"F3 A5",                         2,  DECODED_REP,          5,  0, 0,      0,          0,      DS, true},   // rep movsw
    {"F2 66 A7",                      3,  DECODED_REPNE | O,    7,  0, 0,      0,          0,      DS, true},   // repne cmpsd
    {"9A 78 56 34 12",                5,  0,                    2,  0, 0,      0x5678,     0x1234, DS, true},   // call 1234:5678
    {"66 EA 78 56 34 12 00 F0",       8,  O,                    2,  0, 0,      0x12345678, 0xF000, DS, true},   // jmp far ptr16:32
    {"C8 10 00 03",                   4,  0,                    0,  0, 0,      0x0010,     3,      DS, true},   // enter 10h,3
    {"0F 84 FE FF",                   4,  0,                    4,  0, 0,      0xFFFFFFFE, 0,      DS, true},   // je rel16
    {"66 0F 84 00 00 01 00",          7,  O,                    4,  0, 0,      0x00010000, 0,      DS, true},   // je rel32
    {"6A FF",                         2,  0,                    2,  0, 0,      0xFFFF,     0,      DS, true},   // push -1
    {"66 6A FF",                      3,  O,                    2,  0, 0,      0xFFFFFFFF, 0,      DS, true},   // push dword -1
    {"66 0F A4 D8 04",                5,  O,                    3,  0, 0,      4,          0,      DS, true},   // shld eax,ebx,4
    {"80 3E 34 12 05",                5,  M,                    7,  6, 0x1234, 5,          0,      DS, true},   // cmp byte [1234h],5
    {"2E 3E 26 36 C7 85 01 00 02 00", 10, M | DECODED_OVERRIDE, 0,  5, 0x0001, 0x0002,     0,      SS, true},   // the last override wins
    {"C7 C8 01 02",                   4,  0,                    1,  0, 0,      0x0201,     0,      DS, false},  // C7 /1: invalid, whole length
    {"8F C8",                         2,  0,                    1,  0, 0,      0,          0,      DS, false},  // 8F /1
    {"F0 01 D8",                      3,  0,                    3,  0, 0,      0,          0,      DS, false},  // lock with a register destination
    {"F0 01 07",                      3,  M,                    0,  7, 0,      0,          0,      DS, true},   // lock add [bx],ax
    {"0F 0B",                         2,  0,                    3,  0, 0,      0,          0,      DS, false},  // no such 80386 form
};
// clang-format on

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.bytes; }

class Decoder : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoder, GoldenFields) {
    const DecodeCase& c = GetParam();
    fresh_machine();
    load(CODE_SEGMENT, 0x0100, hex_bytes(c.bytes));
    Decoded d;
    decode_instruction(CODE_SEGMENT, 0x0100, d);
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(d.flags & ~DECODED_TWO_BYTE, c.flags);
    EXPECT_EQ(d.handler != unsupported, c.valid);
    if (!c.valid) return;
    EXPECT_EQ(d.reg, c.reg);
    if (c.flags & M) {
        EXPECT_EQ(d.rm, c.rm);
        EXPECT_EQ(d.segment, c.segment);
    }
    EXPECT_EQ(d.disp, c.disp);
    EXPECT_EQ(d.imm, c.imm);
    EXPECT_EQ(d.imm2, c.imm2);
}

INSTANTIATE_TEST_SUITE_P(Golden, Decoder, ::testing::ValuesIn(DECODE_CASES));

TEST(DecoderFetch, InstructionBytesWrapWithinTheCodeSegment) {
    fresh_machine();
    load(CODE_SEGMENT, 0xFFFE, hex_bytes("B8 34"));
    load(CODE_SEGMENT, 0x0000, hex_bytes("12"));
    Decoded d;
    decode_instruction(CODE_SEGMENT, 0xFFFE, d);
    EXPECT_EQ(d.length, 3);
    EXPECT_EQ(d.imm, 0x1234u);
}

}  // namespace
