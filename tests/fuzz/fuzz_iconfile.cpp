// ZOV itself on a random iconfile with random options, as a user would run
// it: it measures, checks, reads and compiles the file or refuses it with a
// message, and writes at most its one image, never past a buffer.
//
//   input: options (1 byte) width (1 byte, 0: none) the iconfile's bytes...

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch_driver.h"
#include "fuzz_work_directory.h"

namespace {

constexpr size_t HEADER_BYTES = 2;
const char* const INSTRUCTION_SIZES[] = {"-I8", "-I16", "-I32", "-I32"};

}  // namespace

// Works in a directory of its own: ZOV writes its images into the current one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enter_fuzz_work_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_BYTES) return 0;
    const uint8_t options = data[0], width = data[1];
    std::FILE* file = std::fopen("A.ICN", "wb");
    if (!file) std::abort();
    if (size > HEADER_BYTES && std::fwrite(data + HEADER_BYTES, 1, size - HEADER_BYTES, file) != size - HEADER_BYTES)
        std::abort();
    std::fclose(file);

    std::vector<std::string> words = {"zov", "A.ICN", (options & 1) ? "-P4" : "-P1",
                                      INSTRUCTION_SIZES[(options >> 1) & 3], (options & 8) ? "-M255" : "-M0"};
    if (width != 0) words.push_back("-W" + std::to_string(width));
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    zov_main(int(words.size()), argv.data());
    std::remove("A.ZOV");
    return 0;
}
