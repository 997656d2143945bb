#include "dos_find.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

char fold_case(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length in bytes of the character starting at name[i]: a UTF-8 sequence
// counts as one character, so ? matches "ä" as it matches "a".
size_t character_length(const std::string& name, size_t i) {
    size_t n = 1;
    while (i + n < name.size() && is_continuation_byte(name[i + n])) ++n;
    return n;
}

// Glob matching with backtracking to the last *, which is linear enough for
// file names and never recursive.
bool glob_matches(const std::string& pattern, const std::string& name) {
    size_t p = 0, n = 0;
    size_t star = std::string::npos, star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += character_length(name, n);
        } else if (p < pattern.size() && fold_case(pattern[p]) == fold_case(name[n])) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star + 1;
            star_name += character_length(name, star_name);
            n = star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool dos_name_matches(const std::string& pattern, const std::string& name) {
    if (glob_matches(pattern, name)) return true;
    // DOS gives a name without a dot an empty extension, which ".*" and a
    // final "." match: "*.*" is every name, "*." every name without a dot.
    if (name.find('.') != std::string::npos) return false;
    if (pattern.ends_with(".*")) return glob_matches(pattern.substr(0, pattern.size() - 2), name);
    if (pattern.ends_with(".")) return glob_matches(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

std::vector<FoundFile> find_files(const std::string& file_spec) {
    size_t slash = file_spec.rfind('/');
    std::string directory = slash == std::string::npos ? "" : file_spec.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? file_spec : file_spec.substr(slash + 1);

    std::vector<FoundFile> found;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory.empty() ? "." : directory, error);
    if (error) return found;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::filesystem::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (!dos_name_matches(pattern, name)) continue;
        std::error_code status_error;
        if (!entry.is_regular_file(status_error)) continue;
        found.push_back({directory, name, directory + name});
    }
    std::sort(found.begin(), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    return found;
}
