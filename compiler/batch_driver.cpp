#include "batch_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "code_generator.h"
#include "command_line.h"
#include "dos_find.h"
#include "help_and_version.h"
#include "image_format.h"

namespace {

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

Buffer allocate(long size) { return Buffer(static_cast<uint8_t*>(std::malloc(size_t(size)))); }

// perror's line on standard error, after whatever standard output still holds.
void report_error(const char* program_path) {
    int error = errno;
    std::fflush(stdout);
    errno = error;
    std::perror(program_path);
}

enum class FileOutcome { compiled, skipped, run_ends };

// Reads size bytes of pixels from path; false after the perror line.
bool read_pixels(const char* program_path, const std::string& path, uint8_t* pixels, long size) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        report_error(program_path);
        return false;
    }
    long done = 0;
    while (done < size) {
        size_t got = std::fread(pixels + done, 1, size_t(size - done), file);
        if (got == 0) break;
        done += long(got);
    }
    if (done < size) {
        report_error(program_path);
        std::fclose(file);
        return false;
    }
    std::fclose(file);
    return true;
}

// Writes the image; a file that fails on the way is removed, since a
// truncated image is executable garbage.
bool write_image(const char* program_path, const std::string& name, const uint8_t* image, long size) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        report_error(program_path);
        return false;
    }
    bool written = std::fwrite(image, 1, size_t(size), file) == size_t(size);
    if (std::fclose(file) != 0) written = false;
    if (!written) {
        report_error(program_path);
        std::remove(name.c_str());
    }
    return written;
}

// Steps of one found file, from printing its name to writing its image.
FileOutcome compile_file(const char* program_path, const RunSettings& settings, const FoundFile& found,
                         uint8_t* output) {
    std::printf("%s\n", found.name.c_str());

    std::string zov_name = output_name(found.name);
    std::error_code same_error;
    if (std::filesystem::equivalent(found.path, zov_name, same_error)) {
        std::printf("%s would be overwritten by its own zovfile, skipped\n", found.name.c_str());
        return FileOutcome::skipped;
    }

    errno = 0;  // the shape messages' perror line reports the error of the last file operation
    long size = file_length(program_path, found.path.c_str());
    if (size < 0) return FileOutcome::run_ends;
    if (size == 0) {
        std::printf("iconfile size cannot be zero\n");
        return FileOutcome::skipped;
    }

    long width = settings.width;
    long height = 0;
    if (width != 0) {
        height = size / width;
        if (height * width != size) {
            std::printf("iconfile size %lu is not even multiple of iconwidth %u\n", (unsigned long)size,
                        unsigned(width));
            report_error(program_path);
            return FileOutcome::run_ends;
        }
    } else {
        // Kept as a 16-bit number: no wider icon could fit an image.
        width = uint16_t(std::sqrt(double(size)));
        height = width;
        if (width * width != size) {
            std::printf("iconfile size %lu is not square\n", (unsigned long)size);
            report_error(program_path);
            return FileOutcome::run_ends;
        }
    }
    if (settings.plane_mode == 4 && width % 4 != 0) {
        std::printf("iconwidth %u must be a multiple of 4 for -P4\n", unsigned(width));
        return FileOutcome::run_ends;
    }

    Buffer pixels = allocate(size);
    if (!pixels) {
        std::printf("Could not allocate %li bytes for %s\n", size, found.name.c_str());
        return FileOutcome::run_ends;
    }
    if (!read_pixels(program_path, found.path, pixels.get(), size)) return FileOutcome::run_ends;

    int64_t image_size = compile_icon(output, pixels.get(), width, height, settings.mask_value,
                                      settings.plane_mode, settings.instruction_size);
    pixels.reset();
    if (image_size > int64_t(MAX_IMAGE_SIZE)) {
        std::printf("zovfile size %ld is too large\n", long(image_size));
        return FileOutcome::run_ends;
    }
    if (!write_image(program_path, zov_name, output, long(image_size))) return FileOutcome::run_ends;
    return FileOutcome::compiled;
}

}  // namespace

long file_length(const char* program_path, const char* name) {
    int fd = open(name, O_RDONLY);
    if (fd < 0) {
        report_error(program_path);
        return -1;
    }
    off_t here = lseek(fd, 0, SEEK_CUR);
    off_t length = lseek(fd, 0, SEEK_END);
    lseek(fd, here, SEEK_SET);
    close(fd);
    return long(length);
}

std::string output_name(const std::string& working_name) {
    size_t start = working_name.size();
    for (int characters = 0; characters < 3; ++characters) {
        if (start == 0) return working_name + ".ZOV";
        --start;
        while (start > 0 && (static_cast<unsigned char>(working_name[start]) & 0xC0) == 0x80) --start;
    }
    return working_name.substr(0, start) + "ZOV";
}

int zov_main(int argc, char** argv) {
    if (HelpOrVersion answer = handles_help_or_version(argc, argv, ZOV_PROGRAM_NAME, show_usage); answer.handled)
        return answer.exit_status;
    const char* program_path = argc > 0 ? argv[0] : "zov";
    show_banner();

    RunSettings settings;
    if (!parse_arguments(argc, argv, settings)) return 1;

    std::vector<FoundFile> found = find_files(settings.iconspec);
    if (found.empty()) {
        std::printf("file not found '%s'\n", settings.iconspec.c_str());
        return 1;
    }
    Buffer output = allocate(long(MAX_IMAGE_SIZE));
    if (!output) {
        std::printf("Could not allocate 64K buffer for ZOV compiler.\n");
        return 1;
    }

    bool skipped = false;
    for (const FoundFile& file : found) {
        FileOutcome outcome = compile_file(program_path, settings, file, output.get());
        if (outcome == FileOutcome::run_ends) return 1;
        if (outcome == FileOutcome::skipped) skipped = true;
    }
    return skipped ? 1 : 0;
}
