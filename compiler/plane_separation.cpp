/*
 * Collects every fourth pixel for starts 0 to 3 in a work buffer, then copies it back.
 */
#include "plane_separation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void separate_planes(uint8_t* pixels, int64_t width, int64_t height) {
    int64_t size = width * height;
    if (size <= 0) return;
    uint8_t* work = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (work == nullptr) {
        std::printf("Could not allocate %li bytes for plane separation\n", long(size));
        return;
    }
    int64_t n = 0;
    // Eight pixels 0..7 come out as 0 4 1 5 2 6 3 7.
    for (int64_t k = 0; k < 4; ++k)
        for (int64_t i = k; i < size; i += 4) work[n++] = pixels[i];
    std::memcpy(pixels, work, size_t(size));
    std::free(work);
}
