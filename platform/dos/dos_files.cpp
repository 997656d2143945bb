/*
 * Serves DOS handle calls with host stdio streams. int21_open_file puts a stream in a free slot of
 * the files table, whose index is the handle; read, write and close find it again through
 * open_file, and dos_close_files empties the table. The handlers take their arguments from the
 * guest's registers and answer through dos_fail or dos_succeed. Data passes through a host buffer
 * and is copied byte by byte, because guest offsets wrap at 64 KB.
 */
#include "dos_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "dos_registers.h"
#include "memory.h"

namespace {

constexpr uint16_t STDOUT_HANDLE = 1;
constexpr uint16_t STDERR_HANDLE = 2;
constexpr uint16_t FIRST_FILE_HANDLE = 5;  // 0-4: stdin, stdout, stderr, aux, prn
constexpr uint16_t HANDLE_COUNT = 20;      // DOS's handle table of a program
constexpr size_t MAX_PATH_LENGTH = 127;    // with its terminating zero, 128 bytes

enum : uint8_t { ACCESS_READ = 0, ACCESS_WRITE = 1, ACCESS_READ_WRITE = 2, ACCESS_MASK = 7 };

// A null file marks a free slot. The two flags enforce the access asked for at open, which the
// stdio mode alone does not.
struct OpenFile {
    std::FILE* file = nullptr;
    bool readable = false;
    bool writable = false;
};
OpenFile files[HANDLE_COUNT];

OpenFile* open_file(uint16_t handle) {
    if (handle < FIRST_FILE_HANDLE || handle >= HANDLE_COUNT || !files[handle].file) return nullptr;
    return &files[handle];
}

// The ASCIIZ name at DS:DX, its offset wrapping within DS; false when no
// terminating zero comes within the longest DOS path.
bool read_name(const CpuState& cpu, std::string& name) {
    // Takes at most 128 bytes, i = 0 to 127: a 127-character name passes only if the next byte is
    // the zero.
    for (size_t i = 0; i <= MAX_PATH_LENGTH; ++i) {
        char c = char(peekb(cpu.sregs[DS], uint16_t(reg16(cpu, EDX) + i)));
        if (c == 0) return true;
        name.push_back(c);
    }
    return false;
}

DosError error_of_errno(int error) {
    switch (error) {
    case ENOENT: return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOS_TOO_MANY_OPEN_FILES;
    default: return DOS_ACCESS_DENIED;
    }
}

bool parent_directory_exists(const std::string& name) {
    size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return true;
    struct stat status {};
    // For /x the part before the slash is empty, so the root is tested instead; for a/b/c it is
    // a/b.
    return stat(slash == 0 ? "/" : name.substr(0, slash).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The bytes at DS:DX for CX bytes, offsets wrapping within DS.
std::vector<uint8_t> guest_bytes(const CpuState& cpu) {
    std::vector<uint8_t> bytes(reg16(cpu, ECX));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = peekb(cpu.sregs[DS], uint16_t(reg16(cpu, EDX) + i));
    return bytes;
}

}  // namespace

void int21_open_file(CpuState& cpu) {
    // Bits above the low three are ignored: AL = 42h asks for access 2, read and write.
    const uint8_t access = al(cpu) & ACCESS_MASK;
    if (access != ACCESS_READ && access != ACCESS_WRITE && access != ACCESS_READ_WRITE)
        return dos_fail(cpu, DOS_INVALID_ACCESS_CODE);
    std::string name;
    if (!read_name(cpu, name) || name.empty()) return dos_fail(cpu, DOS_PATH_NOT_FOUND);
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) {
        DosError error = error_of_errno(errno);
        // ENOENT covers both a missing file and a missing directory; DOS has a code for each, so
        // the parent is looked up.
        if (error == DOS_FILE_NOT_FOUND && !parent_directory_exists(name)) error = DOS_PATH_NOT_FOUND;
        return dos_fail(cpu, error);
    }
    if (!S_ISREG(status.st_mode)) return dos_fail(cpu, DOS_ACCESS_DENIED);  // a directory, a device, a pipe

    uint16_t handle = FIRST_FILE_HANDLE;
    while (handle < HANDLE_COUNT && files[handle].file) ++handle;
    if (handle == HANDLE_COUNT) return dos_fail(cpu, DOS_TOO_MANY_OPEN_FILES);
    // Write-only access also uses r+b, since wb would empty the existing file.
    std::FILE* file = std::fopen(name.c_str(), access == ACCESS_READ ? "rb" : "r+b");
    if (!file) return dos_fail(cpu, error_of_errno(errno));
    files[handle] = {file, access != ACCESS_WRITE, access != ACCESS_READ};
    dos_succeed(cpu, handle);
}

void int21_close_file(CpuState& cpu) {
    OpenFile* file = open_file(reg16(cpu, EBX));
    if (!file) return dos_fail(cpu, DOS_INVALID_HANDLE);
    std::fclose(file->file);
    *file = {};
    // AX goes back unchanged; only carry reports the result.
    dos_succeed(cpu, reg16(cpu, EAX));
}

void int21_read_file(CpuState& cpu) {
    OpenFile* file = open_file(reg16(cpu, EBX));
    if (!file) return dos_fail(cpu, reg16(cpu, EBX) < FIRST_FILE_HANDLE ? DOS_ACCESS_DENIED : DOS_INVALID_HANDLE);
    if (!file->readable) return dos_fail(cpu, DOS_ACCESS_DENIED);
    std::vector<uint8_t> bytes(reg16(cpu, ECX));
    size_t count = std::fread(bytes.data(), 1, bytes.size(), file->file);
    // A short count alone means end of file and is a success. After a real error the flag is
    // cleared so that a later short read is not taken for a failure, and no bytes reach the guest.
    if (count < bytes.size() && std::ferror(file->file)) {
        std::clearerr(file->file);
        return dos_fail(cpu, DOS_ACCESS_DENIED);
    }
    for (size_t i = 0; i < count; ++i) pokeb(cpu.sregs[DS], uint16_t(reg16(cpu, EDX) + i), bytes[i]);
    dos_succeed(cpu, uint16_t(count));
}

void int21_write_file(CpuState& cpu) {
    const uint16_t handle = reg16(cpu, EBX);
    // Handles 1 and 2 bypass the table; 0, 3 and 4 are denied below, because open_file finds
    // nothing under 5.
    std::FILE* stream = handle == STDOUT_HANDLE ? stdout : handle == STDERR_HANDLE ? stderr : nullptr;
    if (!stream) {
        OpenFile* file = open_file(handle);
        if (!file) return dos_fail(cpu, handle < FIRST_FILE_HANDLE ? DOS_ACCESS_DENIED : DOS_INVALID_HANDLE);
        if (!file->writable) return dos_fail(cpu, DOS_ACCESS_DENIED);
        stream = file->file;
    }
    std::vector<uint8_t> bytes = guest_bytes(cpu);
    size_t count = std::fwrite(bytes.data(), 1, bytes.size(), stream);
    if (count < bytes.size()) {
        std::clearerr(stream);
        return dos_fail(cpu, DOS_ACCESS_DENIED);
    }
    dos_succeed(cpu, uint16_t(count));
}

void dos_close_files() {
    // Free slots are skipped, so a second call in a row has nothing to close.
    for (OpenFile& file : files) {
        if (file.file) std::fclose(file.file);
        file = {};
    }
}
