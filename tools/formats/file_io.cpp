/*
 * Loads whole regular files into memory and replaces files by way of temporaries, reporting a
 * problem as the path followed by a reason. A read takes chunks of 64 KB and stops once the total
 * would pass the size limit. replace_file is a batch of one for replace_files, which writes the
 * temporaries first and then renames them in order. system_error reads errno, so it must run
 * before another call can change it.
 */
#include "file_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input_file.h"
#include "replaced_file.h"

namespace {

std::string system_error(const std::string& path) { return path + ": " + std::strerror(errno); }

}  // namespace

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    // Regular files only: a directory, FIFO or device is refused with the
    // system's text and never waited on.
    std::FILE* file = open_input_file(path.c_str());
    if (!file) {
        error = system_error(path);
        return false;
    }
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (bytes.size() + got > MAX_INPUT_FILE_SIZE) {
            std::fclose(file);
            error = path + ": too large (more than " + std::to_string(MAX_INPUT_FILE_SIZE / (1024 * 1024)) + " MB)";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    bool failed = std::ferror(file);
    // fclose may change errno, so the value left by the failed read is kept and put back for
    // system_error.
    int read_errno = errno;
    std::fclose(file);
    if (failed) {
        errno = read_errno;
        error = system_error(path);
        return false;
    }
    return true;
}

bool replace_files(const std::vector<FileToWrite>& files, std::string& error) {
    std::vector<std::string> temporaries;
    bool ok = true;
    for (const FileToWrite& file : files) {
        std::string temporary;
        if (!write_temporary_beside(file.path, file.bytes->data(), file.bytes->size(), temporary)) {
            error = system_error(file.path);
            ok = false;
            break;
        }
        temporaries.push_back(temporary);
    }
    // temporaries[i] belongs to files[i], as the loop above adds one per file in order. After a
    // failed write ok is false and nothing is renamed.
    for (size_t i = 0; ok && i < temporaries.size(); ++i) {
        if (!rename_over(temporaries[i], files[i].path)) {
            error = system_error(files[i].path);
            ok = false;
        }
        temporaries[i].clear();
    }
    for (const std::string& temporary : temporaries)
        if (!temporary.empty()) std::remove(temporary.c_str());
    return ok;
}

bool replace_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return replace_files({{path, &bytes}}, error);
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // stat follows symbolic links, so a link and its target compare equal, as do two hard links to
    // one file.
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}
