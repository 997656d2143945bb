#include "batch_driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "code_generator.h"
#include "command_line.h"
#include "dos_find.h"
#include "help_and_version.h"
#include "image_format.h"
#include "input_file.h"
#include "replaced_file.h"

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
    std::FILE* file = open_input_file(path.c_str());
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

// A file as the file system knows it: the same pair is the same file, under
// whatever name or link it is reached.
using FileIdentity = std::pair<dev_t, ino_t>;

bool identity_of(const std::string& path, FileIdentity& identity) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

// What a run must not overwrite: its iconfiles, and the images it has written.
struct RunFiles {
    std::set<FileIdentity> iconfiles;
    std::map<std::string, std::string> written;  // output name -> the iconfile it was made from
};

RunFiles run_files_of(const std::vector<FoundFile>& found) {
    RunFiles files;
    for (const FoundFile& file : found) {
        FileIdentity identity;
        if (identity_of(file.path, identity)) files.iconfiles.insert(identity);
    }
    return files;
}

// Prints why found's image must not be written under zov_name, if it must not.
bool output_refused(const FoundFile& found, const std::string& zov_name, const RunFiles& files) {
    FileIdentity target, own;
    bool target_exists = identity_of(zov_name, target);
    if (target_exists && identity_of(found.path, own) && target == own) {
        std::printf("%s would be overwritten by its own zovfile, skipped\n", found.name.c_str());
        return true;
    }
    if (auto earlier = files.written.find(zov_name); earlier != files.written.end()) {
        std::printf("%s would overwrite %s, the zovfile of %s, skipped\n", found.name.c_str(), zov_name.c_str(),
                    earlier->second.c_str());
        return true;
    }
    if (target_exists && files.iconfiles.count(target) != 0) {
        std::printf("%s would overwrite %s, an iconfile of this run, skipped\n", found.name.c_str(),
                    zov_name.c_str());
        return true;
    }
    return false;
}

// Writes the image beside its name and renames it over the name only once
// it is complete and on disk: a write that fails leaves an earlier file of
// that name as it was.
bool write_image(const char* program_path, const std::string& name, const uint8_t* image, long size) {
    // A file its owner has made read-only stays, as it did when images were
    // written into the file itself.
    std::string temporary;
    if ((access(name.c_str(), F_OK) == 0 && access(name.c_str(), W_OK) != 0) ||
        !write_temporary_beside(name, image, size_t(size), temporary) || !rename_over(temporary, name)) {
        report_error(program_path);
        return false;
    }
    return true;
}

// Steps of one found file, from printing its name to writing its image.
FileOutcome compile_file(const char* program_path, const RunSettings& settings, const FoundFile& found,
                         uint8_t* output, RunFiles& files) {
    std::printf("%s\n", found.name.c_str());

    std::string zov_name = output_name(found.name);
    if (output_refused(found, zov_name, files)) return FileOutcome::skipped;

    errno = 0;  // the shape messages' perror line reports the error of the last file operation
    long size = zov::file_length(program_path, found.path.c_str());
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

    // Known from the size alone: no pixel needs reading, nothing this large is allocated.
    int64_t max_height = max_icon_height(settings.plane_mode);
    if (height > max_height) {
        std::printf("iconheight %ld is too large: at most %ld rows fit a zovfile\n", height, long(max_height));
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
    files.written[zov_name] = found.name;
    return FileOutcome::compiled;
}

}  // namespace

long zov::file_length(const char* program_path, const char* name) {
    int64_t length = input_file_length(name);
    if (length < 0) report_error(program_path);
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
    zov::show_banner();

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

    RunFiles files = run_files_of(found);
    bool skipped = false;
    for (const FoundFile& file : found) {
        FileOutcome outcome = compile_file(program_path, settings, file, output.get(), files);
        if (outcome == FileOutcome::run_ends) return 1;
        if (outcome == FileOutcome::skipped) skipped = true;
    }
    return skipped ? 1 : 0;
}
