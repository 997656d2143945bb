// DOS file search on the host file system: what findfirst/findnext give a
// DOS program, over a file specification of an optional directory and a name
// pattern with ? and *.
//
// Matching follows DOS: letters match in either case; * matches any run of
// characters and ? exactly one; a pattern ending in ".*" also matches names
// without a dot (so "*.*" matches every name), and one ending in "." matches
// only names without a dot. Only regular files are found,
// never directories or hidden (dot) files.
#pragma once
#include <string>
#include <vector>

struct FoundFile {
    std::string directory;  // as given in the file specification, with its final '/' ("" for the current directory)
    std::string name;       // the bare file name
    std::string path;       // directory followed by name
};

// Every matching file, in name order. The list is taken once, so files that
// a run creates afterwards are never in it.
std::vector<FoundFile> find_files(const std::string& file_spec);

// True when name matches the DOS name pattern.
bool dos_name_matches(const std::string& pattern, const std::string& name);
