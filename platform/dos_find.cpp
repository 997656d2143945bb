/*
 * Answers a file search with an empty list, whatever the specification.
 */
#include "dos_find.h"

std::vector<FoundFile> find_files(const std::string&) { return {}; }
