// Whole files in and out. Reading refuses what is too large to be a sprite
// file; writing goes to a temporary file beside the target and renames it,
// so that a failed write leaves the old file as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// More than any file the tools read: a PNG of 256 x 65535 pixels is far smaller.
constexpr uint64_t MAX_INPUT_FILE_SIZE = 64u * 1024 * 1024;

// Reads the regular file at path whole into bytes. On failure (a directory,
// FIFO or device among them, refused without waiting) returns false with
// error set to "PATH: <problem>".
[[nodiscard]] bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Writes bytes to path, replacing any file there only once all of them are
// written. On failure returns false with error "PATH: <problem>".
[[nodiscard]] bool replace_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

struct FileToWrite {
    std::string path;
    const std::vector<uint8_t>* bytes;
};
// Writes every file to a temporary one first and renames them only when all
// are written, so that a failure leaves every target as it was.
[[nodiscard]] bool replace_files(const std::vector<FileToWrite>& files, std::string& error);

// True when both paths name the same existing file (or are the same text).
bool same_file(const std::string& a, const std::string& b);

// The file name of path without its directories and its last extension:
// "art/HERO.png" gives "HERO".
std::string base_name(const std::string& path);
