// Running conformance cases against the interpreter and reporting per form.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "conform_case.h"

struct CaseResult {
    bool passed = false;
    bool stack_fault = false;  // a recorded exception 13 that the interpreter must raise as 12 (#SS)
    bool length_limit = false; // a recorded exception 13 for an instruction over the 80286's 10 bytes
    std::string mismatch;      // what differed, in full, when not passed
};

// Prepares the machine for running cases (plain RAM everywhere, no devices).
void conform_begin();
CaseResult run_conform_case(const ConformFile& file, const ConformCase& c);

// Runs every case file under the directories (searched recursively), prints
// one line per form and the total; returns the number of failed cases, or
// -1 when no case file could be read.
long run_conformance(const std::vector<std::string>& directories, std::FILE* out);
