// The indexed PNG reader on random bytes: it refuses or reads, never reads or
// writes outside its buffers, and what it reads is a whole picture that the
// writer turns back into a PNG the reader reads the same.
//
//   input: the file's bytes
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "indexed_png.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PngReadResult read = read_indexed_png(data, size);
    if (!read.ok) {
        check(!read.error.empty());
        return 0;
    }
    const PngPicture& picture = read.picture;
    check(picture.indices.size() == size_t(picture.width) * picture.height);
    check(!picture.palette.empty() && picture.palette.size() <= 256);
    check(picture.alpha.size() <= picture.palette.size());

    std::vector<uint8_t> png;
    std::string error;
    check(write_indexed_png(picture, png, error));
    PngReadResult again = read_indexed_png(png.data(), png.size());
    check(again.ok);
    check(again.picture.width == picture.width && again.picture.height == picture.height);
    check(again.picture.indices == picture.indices);
    check(again.picture.palette == picture.palette);
    return 0;
}
