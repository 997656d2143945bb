#include "file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input_file.h"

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
    int read_errno = errno;
    std::fclose(file);
    if (failed) {
        errno = read_errno;
        error = system_error(path);
        return false;
    }
    return true;
}

namespace {

// Writes bytes to a new temporary file beside path; its name goes to temporary.
bool write_temporary(const std::string& path, const std::vector<uint8_t>& bytes, std::string& temporary,
                     std::string& error) {
    temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = system_error(path);
        return false;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
    int write_errno = errno;
    bool ok = written == bytes.size();
    // A file the user will open in an editor gets the usual permissions, not mkstemp's 0600.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (::close(fd) != 0 && ok) {
        ok = false;
        write_errno = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        errno = write_errno;
        error = system_error(path);
    }
    return ok;
}

}  // namespace

bool replace_files(const std::vector<FileToWrite>& files, std::string& error) {
    std::vector<std::string> temporaries;
    bool ok = true;
    for (const FileToWrite& file : files) {
        std::string temporary;
        if (!write_temporary(file.path, *file.bytes, temporary, error)) {
            ok = false;
            break;
        }
        temporaries.push_back(temporary);
    }
    for (size_t i = 0; ok && i < temporaries.size(); ++i) {
        if (std::rename(temporaries[i].c_str(), files[i].path.c_str()) != 0) {
            error = system_error(files[i].path);
            ok = false;
        } else {
            temporaries[i].clear();
        }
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
