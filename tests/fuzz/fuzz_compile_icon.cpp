// The code generator over random shapes, pixels and options. The output
// buffer is exactly MAX_IMAGE_SIZE bytes of the heap, so a write past it is
// the sanitizer's; what the generator writes is found by compiling twice,
// into a buffer of 00h and one of FFh: a byte that differs between the two
// was never written. It must write exactly the size it returns (its first
// MAX_IMAGE_SIZE bytes for an image too large), the same bytes each time,
// a trailer giving the shape, and never fit an icon taller than
// max_icon_height says.
//
//   input: width (2 bytes, 1-4096) mask (1) options (1) pixels...
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "code_generator.h"
#include "image_format.h"

namespace {

constexpr size_t HEADER_BYTES = 4;
constexpr int64_t MAX_WIDTH = 4096;
constexpr int16_t INSTRUCTION_SIZES[] = {8, 16, 32, 32};

void check(bool condition) {
    if (!condition) std::abort();
}

int64_t compile_into(uint8_t* output, uint8_t fill, std::vector<uint8_t> pixels, int64_t width, int64_t height,
                     uint8_t mask, int16_t plane_mode, int16_t instruction_size) {
    std::memset(output, fill, MAX_IMAGE_SIZE);
    return compile_icon(output, pixels.data(), width, height, mask, plane_mode, instruction_size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_BYTES + 1) return 0;
    const int64_t width = 1 + (data[0] | (data[1] << 8)) % MAX_WIDTH;
    const uint8_t mask = data[2];
    const int16_t plane_mode = (data[3] & 1) ? 4 : 1;
    const int16_t instruction_size = INSTRUCTION_SIZES[(data[3] >> 1) & 3];
    const size_t pixel_count = size - HEADER_BYTES;
    const int64_t height = int64_t(pixel_count) / width;
    if (height == 0) return 0;
    std::vector<uint8_t> pixels(data + HEADER_BYTES, data + HEADER_BYTES + width * height);

    auto* zeros = static_cast<uint8_t*>(std::malloc(MAX_IMAGE_SIZE));
    auto* ones = static_cast<uint8_t*>(std::malloc(MAX_IMAGE_SIZE));
    int64_t first = compile_into(zeros, 0x00, pixels, width, height, mask, plane_mode, instruction_size);
    int64_t second = compile_into(ones, 0xFF, pixels, width, height, mask, plane_mode, instruction_size);
    check(first == second);
    check(first >= int64_t(MIN_IMAGE_SIZE) && first % 4 == 0);

    const size_t written = first > int64_t(MAX_IMAGE_SIZE) ? MAX_IMAGE_SIZE : size_t(first);
    for (size_t i = 0; i < written; ++i) check(zeros[i] == ones[i]);
    for (size_t i = written; i < MAX_IMAGE_SIZE; ++i) check(zeros[i] == 0x00 && ones[i] == 0xFF);

    if (height > max_icon_height(plane_mode)) check(first > int64_t(MAX_IMAGE_SIZE));
    if (first <= int64_t(MAX_IMAGE_SIZE)) {
        ImageTrailer trailer = read_trailer(zeros, written);
        int64_t planes = plane_mode == 4 ? 4 : 1;
        check(trailer.width == uint16_t(width / planes * planes));
        check(trailer.height == uint16_t(height));
        check(is_planar_image(zeros, written) == (plane_mode == 4));
    }
    std::free(zeros);
    std::free(ones);
    return 0;
}
