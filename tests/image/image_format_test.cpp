/*
 * Checks, on small byte arrays, how image code is recognised: the length of a store instruction
 * and whether it can fault at the end of a segment, the size held in the last four bytes, and the
 * two bytes that mark a planar image. The tests share no state and can run in any order.
 */
#include "image_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A length of 0 means the bytes are no store form. A word or dword can straddle offset FFFFh and
// fault; a single byte cannot.
struct StoreCase {
    std::vector<uint8_t> first_bytes;
    uint32_t length;
    bool faults_at_segment_end;
};

TEST(StoreLength, EachStoreFormAndOtherBytes) {
    // The longest form adds up as prefix 1, opcode 1, ModRM 1, disp16 2 and imm32 4, which makes
    // 9.
    const StoreCase cases[] = {
        {{0xC6, 0x45, 0x7F, 0x2A}, 4, false},                    // mov byte [di+7F],2A
        {{0xC6, 0x85, 0x80, 0x00, 0x2A}, 5, false},              // mov byte [di+0080],2A
        {{0xC7, 0x85, 0x00, 0x00, 0x01, 0x02}, 6, true},         // mov word [di+0000],0201
        {{0x66, 0xC7, 0x45, 0x01, 1, 2, 3, 4}, 8, true},         // mov dword [di+01],04030201
        {{0x66, 0xC7, 0x85, 0xC4, 0x00, 1, 2, 3, 4}, 9, true},   // mov dword [di+00C4],04030201
        {{0xC7, 0x45, 0x00, 0x00}, 0, false},                    // a word store with disp8 is no form of ours
        {{0x66, 0xC6, 0x45, 0x00}, 0, false},
        {{0x03, 0xFB, 0x00}, 0, false},                          // row step
        {{0xCB, 0x90, 0x90}, 0, false},                          // far return
        {{0x8B, 0xCF, 0xC1}, 0, false},                          // planar prologue
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.first_bytes));
        EXPECT_EQ(store_length(c.first_bytes.data()), c.length);
        EXPECT_EQ(is_faulting_store(c.first_bytes.data()), c.faults_at_segment_end);
    }
}

TEST(ImageTrailer, IsTheLastFourBytes) {
    const std::vector<uint8_t> image = {0xCB, 0x90, 0x90, 0x90, 0x08, 0x01, 0x0F, 0x00};
    ImageTrailer trailer = read_trailer(image.data(), image.size());
    EXPECT_EQ(trailer.width, 0x108);
    EXPECT_EQ(trailer.height, 15);
    EXPECT_EQ(read_trailer(image.data(), 3).height, 0);  // too short to hold a trailer
}

TEST(PlanarSignature, TellsTheKindsApart) {
    const std::vector<uint8_t> planar = {0x8B, 0xCF, 0xC1, 0xEF, 0x02};
    EXPECT_TRUE(is_planar_image(planar.data(), planar.size()));
    // The signature is the first two prologue bytes, low byte first, so both constants must change
    // together.
    EXPECT_EQ(PLANAR_PROLOGUE[0] | (PLANAR_PROLOGUE[1] << 8), PLANAR_SIGNATURE);
    // The second byte stays CF, so the first alone has to tell the kinds apart.
    for (uint8_t first : {0xC6, 0xC7, 0x66, 0x03, 0xCB}) {
        const std::vector<uint8_t> plain = {first, 0xCF};
        EXPECT_FALSE(is_planar_image(plain.data(), plain.size())) << int(first);
    }
    EXPECT_FALSE(is_planar_image(planar.data(), 1));
}

}  // namespace
