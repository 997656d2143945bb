/*
 * Reads gzip-compressed case files into a ConformFile. LineReader cuts the decompressed stream
 * into lines of bounded length, and read_conform_file takes the first word of each as a key that
 * selects how the rest is parsed. Header keys count while no case is open; a "case" line opens
 * one, and the keys after it fill that case until "end". Success is decided after the last line,
 * when the state of the gzip stream is known as well.
 */
#include "conform_case.h"

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Stops at the first character that is not a hex digit and gives 0 when there is none, so
// malformed numbers raise no error.
uint32_t hex(const std::string& s) { return uint32_t(std::strtoul(s.c_str(), nullptr, 16)); }

// "k=v k=v ..." after the key word.
void parse_assignments(std::istringstream& in, std::map<std::string, uint32_t>& out) {
    std::string item;
    while (in >> item) {
        auto eq = item.find('=');
        if (eq != std::string::npos) out[item.substr(0, eq)] = hex(item.substr(eq + 1));
    }
}

// Keeps the file's order and any duplicates, unlike the register map. Addresses are cut to 20
// bits: 100010=AB is stored as address 00010h.
void parse_bytes(std::istringstream& in, std::vector<std::pair<uint32_t, uint8_t>>& out) {
    std::string item;
    while (in >> item) {
        auto eq = item.find('=');
        if (eq != std::string::npos) out.emplace_back(hex(item.substr(0, eq)) & 0xFFFFF, uint8_t(hex(item.substr(eq + 1))));
    }
}

enum class LineResult { line, too_long, end };

// Lines of the decompressed stream, counted in bytes (a NUL byte is just a byte).
struct LineReader {
    gzFile gz = nullptr;
    // Bytes from at up to length are still unread and carry over to the next call, since one chunk
    // may hold many lines.
    char chunk[1 << 14];
    int length = 0, at = 0;

    LineResult next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (at == length) {
                length = gzread(gz, chunk, sizeof chunk);
                at = 0;
                if (length <= 0) {
                    // gzread returns -1 on error; resetting to 0 keeps at equal to length, so a
                    // later call tries to read again instead of using a bad length. A last line
                    // without a newline is still delivered.
                    length = 0;
                    return any ? LineResult::line : LineResult::end;
                }
            }
            any = true;
            const char* start = chunk + at;
            const char* feed = static_cast<const char*>(std::memchr(start, '\n', size_t(length - at)));
            size_t taken = feed ? size_t(feed - start) : size_t(length - at);
            // Tested before appending, so line never grows past the limit; exactly 65536 bytes
            // still pass. The rest of a refused line stays unread, so the caller has to give up.
            if (line.size() + taken > MAX_LINE_LENGTH) return LineResult::too_long;
            line.append(start, taken);
            // Steps over the newline as well: with "ab\ncd" taken is 2 and at becomes 3, the 'c'.
            at += int(taken) + (feed ? 1 : 0);
            if (feed) return LineResult::line;
        }
    }
};

}  // namespace

// Clearing error first lets its being empty at the end stand for success. After a failure, file
// may still hold the cases read so far.
bool read_conform_file(const std::string& path, ConformFile& file, std::string& error) {
    error.clear();
    gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    LineReader reader;
    reader.gz = gz;
    std::string line;
    ConformCase* current = nullptr;
    long line_number = 0;
    for (;;) {
        LineResult got = reader.next(line);
        if (got == LineResult::end) break;
        ++line_number;
        if (got == LineResult::too_long) {
            error = path + ": line " + std::to_string(line_number) + " is longer than " +
                    std::to_string(MAX_LINE_LENGTH) + " bytes";
            gzclose(gz);
            return false;
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "case") {
            file.cases.emplace_back();
            // The pointer is taken afresh after each emplace_back, because growing the vector may
            // move the earlier cases.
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
    // A stream cut short or with a wrong check value leaves its error here;
    // the cases read before it cannot be trusted to be all there are.
    int status = Z_OK;
    // Has to come before gzclose, which frees the stream that owns the message. The chain below
    // reports the first problem that applies, stream errors ahead of missing content.
    const char* message = gzerror(gz, &status);
    if (status == Z_ERRNO) error = path + ": " + std::strerror(errno);
    else if (status != Z_OK) error = path + ": " + message;
    else if (!gzeof(gz)) error = path + ": read error";
    else if (file.form.empty()) error = path + ": no form header";
    else if (file.cases.empty()) error = path + ": no cases";
    gzclose(gz);
    return error.empty();
}
