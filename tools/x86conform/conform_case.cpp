#include "conform_case.h"

#include <zlib.h>

#include <cstdlib>
#include <sstream>

namespace {

uint32_t hex(const std::string& s) { return uint32_t(std::strtoul(s.c_str(), nullptr, 16)); }

// "k=v k=v ..." after the key word.
void parse_assignments(std::istringstream& in, std::map<std::string, uint32_t>& out) {
    std::string item;
    while (in >> item) {
        auto eq = item.find('=');
        if (eq != std::string::npos) out[item.substr(0, eq)] = hex(item.substr(eq + 1));
    }
}

void parse_bytes(std::istringstream& in, std::vector<std::pair<uint32_t, uint8_t>>& out) {
    std::string item;
    while (in >> item) {
        auto eq = item.find('=');
        if (eq != std::string::npos) out.emplace_back(hex(item.substr(0, eq)) & 0xFFFFF, uint8_t(hex(item.substr(eq + 1))));
    }
}

}  // namespace

bool read_conform_file(const std::string& path, ConformFile& file, std::string& error) {
    gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz) {
        error = path + ": cannot open";
        return false;
    }
    std::string line;
    char buffer[1 << 16];
    ConformCase* current = nullptr;
    bool ok = true;
    while (gzgets(gz, buffer, sizeof buffer)) {
        line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "case") {
            file.cases.emplace_back();
            current = &file.cases.back();
            in >> current->index >> current->hash;
        } else if (!current) {
            std::string rest;
            std::getline(in >> std::ws, rest);
            if (key == "form") file.form = rest;
            else if (key == "mnemonic") file.mnemonic = rest;
            else if (key == "cpu") file.cpu = rest;
            else if (key == "flags_mask_386") file.flags_mask_386 = hex(rest);
        } else if (key == "name") {
            std::getline(in >> std::ws, current->name);
        } else if (key == "bytes") {
            std::getline(in >> std::ws, current->bytes);
        } else if (key == "regs") {
            parse_assignments(in, current->regs);
        } else if (key == "final_regs") {
            parse_assignments(in, current->final_regs);
        } else if (key == "ram") {
            parse_bytes(in, current->ram);
        } else if (key == "final_ram") {
            parse_bytes(in, current->final_ram);
        } else if (key == "ea") {
            std::string offset;
            in >> current->ea_segment >> offset;
            current->has_ea = true;
            current->ea_offset = uint16_t(hex(offset));
        } else if (key == "exception") {
            in >> current->exception;
        } else if (key == "io_write") {
            std::string item;
            while (in >> item) {
                auto eq = item.find('=');
                if (eq != std::string::npos)
                    current->io_writes.emplace_back(uint16_t(hex(item.substr(0, eq))), uint8_t(hex(item.substr(eq + 1))));
            }
        } else if (key == "io_read") {
            std::string item;
            while (in >> item) current->io_reads.push_back(uint16_t(hex(item)));
        } else if (key == "end") {
            current = nullptr;
        }
    }
    if (!gzeof(gz)) {
        error = path + ": read error";
        ok = false;
    }
    gzclose(gz);
    if (ok && file.form.empty()) {
        error = path + ": no form header";
        ok = false;
    }
    return ok;
}
