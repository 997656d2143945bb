#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A descriptor for reading path, opened without blocking; -1 with errno set
// for what is not a regular file. size receives the file's length.
int open_regular(const char* path, int64_t& size) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status {};
    int error = 0;
    if (fstat(fd, &status) != 0) error = errno;
    else if (S_ISDIR(status.st_mode)) error = EISDIR;
    else if (!S_ISREG(status.st_mode)) error = ESPIPE;
    // Reads of a regular file never block; the flag only kept open from waiting.
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    size = int64_t(status.st_size);
    return fd;
}

}  // namespace

std::FILE* open_input_file(const char* path) {
    int64_t size = 0;
    int fd = open_regular(path, size);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

int64_t input_file_length(const char* path) {
    int64_t size = 0;
    int fd = open_regular(path, size);
    if (fd < 0) return -1;
    close(fd);
    return size;
}
