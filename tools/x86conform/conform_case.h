// One conformance case as the case files give it, and the reader of those
// files (gzip-compressed text, "sst-lines 1").
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ConformCase {
    std::string index, hash, name, bytes;
    std::map<std::string, uint32_t> regs, final_regs;
    std::vector<std::pair<uint32_t, uint8_t>> ram, final_ram;  // addresses reduced to 1 MB
    bool has_ea = false;
    std::string ea_segment;
    uint16_t ea_offset = 0;
    int exception = -1;
    std::vector<std::pair<uint16_t, uint8_t>> io_writes;
    std::vector<uint16_t> io_reads;
};

struct ConformFile {
    std::string form, mnemonic, cpu;
    uint32_t flags_mask_386 = 0xFFFF;
    std::vector<ConformCase> cases;
};

constexpr size_t MAX_LINE_LENGTH = 1 << 16;  // longer lines are refused, not split

// Reads a whole case file; false with `error` (which names the file) set when
// it cannot be opened or read, its gzip stream is cut short or fails its
// check, a line is too long, or it holds no form header or no case.
bool read_conform_file(const std::string& path, ConformFile& file, std::string& error);
