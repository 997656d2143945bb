// DOS file search on the host file system: findfirst/findnext over a file
// specification with an optional directory and a name pattern with ? and *.
#pragma once
#include <string>
#include <vector>

struct FoundFile {
    std::string directory;  // as given in the specification ("" for the current directory)
    std::string name;       // the bare file name
    std::string path;       // directory joined with name
};

// Every regular, non-hidden file matching spec, in name order; the list is
// taken once, so files created later are not in it.
std::vector<FoundFile> find_files(const std::string& spec);
