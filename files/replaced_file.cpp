/*
 * Replaces a file in two calls: write_temporary_beside puts the bytes on disk under a temporary
 * name, and rename_over moves that name onto the target. Both keep the errno of the first failure
 * through their cleanup.
 */
#include "replaced_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The permissions a new file at path gets: an earlier file's own, else what creat would give.
mode_t mode_for(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return status.st_mode & 07777;
    // umask can only be read by setting it, so the old value goes straight back.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool write_all(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        // A short write is no failure: the loop goes on with the rest.
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

}  // namespace

bool write_temporary_beside(const std::string& path, const uint8_t* bytes, size_t size, std::string& temporary) {
    size_t slash = path.find_last_of('/');
    size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    temporary = path.substr(0, name_at) + "." + path.substr(name_at) + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    // mkstemp creates the file for its owner alone, hence fchmod; fsync comes before any rename
    // can expose the contents.
    bool written = fchmod(fd, mode_for(path)) == 0 && write_all(fd, bytes, size) && fsync(fd) == 0;
    int error = errno;
    // A close error counts only when all before it succeeded.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        errno = error;
    }
    return written;
}

bool rename_over(const std::string& temporary, const std::string& path) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
}
