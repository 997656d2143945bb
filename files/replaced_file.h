// Output files written whole beside the file they replace and renamed over
// it only once complete, so that a write that fails leaves the earlier file
// as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Writes size bytes into a new hidden file in path's directory
// (".NAME.XXXXXX"), with the permissions of an earlier regular file at path,
// else 0666 less the umask, and puts them on disk. Its name goes to
// temporary. False with errno set when that fails; nothing is left behind.
bool write_temporary_beside(const std::string& path, const uint8_t* bytes, size_t size, std::string& temporary);

// Renames temporary over path. False with errno set when that fails, and
// temporary is removed.
bool rename_over(const std::string& temporary, const std::string& path);
