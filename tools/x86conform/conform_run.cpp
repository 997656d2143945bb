/*
 * Replays recorded processor cases on the emulated CPU and reports where the results differ.
 * run_conformance collects the case files, clears memory and ports once through conform_begin,
 * then passes each case to run_conform_case and prints a line per file. A case loads its bytes
 * into the shared emulated memory, runs with memory and port logging on, and is compared with the
 * recorded end state. It then zeroes what it touched, because the next case relies on finding
 * clean memory.
 */
#include "conform_run.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "cpu.h"
#include "memory.h"
#include "ports.h"

namespace {

// Leaves out bits 0, 2, 4, 6, 7 and 11, the arithmetic status flags CF, PF, AF, ZF, SF and OF.
constexpr uint32_t DIVIDE_ERROR_FLAGS_MASK = 0xF72A;
// Bits 0 to 17; higher EFLAGS bits take no part in the comparison.
constexpr uint32_t EFLAGS_CAPTURED_386 = 0x3FFFF;
constexpr int LONGEST_INSTRUCTION_286 = 10;
// The instruction, every iteration a repeat prefix can ask for (each takes
// guest time of its own), and the HLT after it.
constexpr uint64_t CASE_BUDGET = 1 + 0xFFFF + 1;

// segment tells which array of CpuState index applies to, sregs or regs. The order of the tables
// below is also the order in which mismatches are listed.
struct RegisterName {
    const char* name;
    bool segment;
    int index;
};
constexpr RegisterName REGISTERS_286[] = {
    {"ax", false, EAX}, {"bx", false, EBX}, {"cx", false, ECX}, {"dx", false, EDX}, {"sp", false, ESP},
    {"bp", false, EBP}, {"si", false, ESI}, {"di", false, EDI}, {"cs", true, CS},   {"ss", true, SS},
    {"ds", true, DS},   {"es", true, ES},
};
constexpr RegisterName REGISTERS_386[] = {
    {"eax", false, EAX}, {"ebx", false, EBX}, {"ecx", false, ECX}, {"edx", false, EDX}, {"esp", false, ESP},
    {"ebp", false, EBP}, {"esi", false, ESI}, {"edi", false, EDI}, {"cs", true, CS},    {"ss", true, SS},
    {"ds", true, DS},    {"es", true, ES},    {"fs", true, FS},    {"gs", true, GS},
};

// The register names a case uses decide its width: eax among the starting registers selects the
// 386 table, eip and eflags.
bool is_386(const ConformCase& c) { return c.regs.count("eax") != 0; }

// Calls are nested to supply defaults: a register missing from final_regs is expected to keep its
// starting value.
uint32_t value_or(const std::map<std::string, uint32_t>& m, const std::string& key, uint32_t fallback) {
    auto it = m.find(key);
    return it == m.end() ? fallback : it->second;
}

// digits is a minimum width, so 12345h printed with 4 digits still shows all five.
std::string hex_text(uint32_t v, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, v);
    return text;
}

// " PPPP=VV" for each port write, " PPPP" for each port read.
std::string port_writes_text(const std::vector<std::pair<uint16_t, uint8_t>>& writes) {
    std::string text;
    char entry[16];
    for (auto [port, value] : writes) {
        std::snprintf(entry, sizeof entry, " %04X=%02X", unsigned(port), unsigned(value));
        text += entry;
    }
    return text;
}

std::string port_reads_text(const std::vector<uint16_t>& reads) {
    std::string text;
    char entry[8];
    for (uint16_t port : reads) {
        std::snprintf(entry, sizeof entry, " %04X", unsigned(port));
        text += entry;
    }
    return text;
}

// Forms whose memory operand is a four-byte pointer that faults at FFFDh.
bool pointer_form(const std::string& form) {
    return form == "C4" || form == "C5" || form == "62" || form == "FF.3" || form == "FF.5";
}

// A recorded exception 13 comes from a stack access unless the case's
// memory operand is a non-stack one placed where it faults.
bool stack_fault_case(const ConformFile& file, const ConformCase& c) {
    if (c.exception != 13 || file.form == "CD") return false;  // CD: INT 0Dh
    // Without a memory operand, the stack is the only access left to blame.
    if (!c.has_ea) return true;
    if (c.ea_segment == "ss") return true;
    // A word at FFFFh runs past the segment's end, and so does a four-byte pointer at FFFDh, whose
    // last byte would lie at 10000h. At other offsets the operand is fine and the stack is taken
    // as the cause.
    bool operand_faults = c.ea_offset == 0xFFFF || (c.ea_offset == 0xFFFD && pointer_form(file.form));
    return !operand_faults;
}

}  // namespace

// Needed once before the first run_conform_case; after that each case zeroes its own bytes.
void conform_begin() {
    memory_reset_all_ram();
    ports_reset();
}

// Sets up memory and registers, runs, collects every difference in diff and cleans up. Passing
// means diff stayed empty. It uses the global memory, ports and logs, so cases must run one after
// another.
CaseResult run_conform_case(const ConformFile& file, const ConformCase& c) {
    CaseResult result;
    const bool wide = is_386(c);

    // The addresses the case mentions, before or after the run. A logged write elsewhere is a
    // stray one, and the set also drives the cleanup.
    std::set<uint32_t> known;
    for (auto [address, value] : c.ram) {
        mem_write8(address, value);
        known.insert(address);
    }
    for (auto [address, value] : c.final_ram) known.insert(address);
    // The 80286 refuses instructions over 10 bytes with exception 13; the
    // 80386 decodes up to 15 and must do what the bytes say.
    if (c.exception == 13) {
        // Gets just CS:IP, so the case's bytes must already be in memory at this point.
        uint8_t length = cpu_instruction_length(uint16_t(value_or(c.regs, "cs", 0)),
                                                uint16_t(value_or(c.regs, wide ? "eip" : "ip", 0)));
        // An encoding of 10 bytes is still within the limit; 11 is over it.
        result.length_limit = length > LONGEST_INSTRUCTION_286;
    }
    result.stack_fault = !result.length_limit && stack_fault_case(file, c);
    if (result.stack_fault) {
        // Copies interrupt vector 13 (addresses 52-55) over vector 12 (48-51), so a stack fault
        // raised as 12 reaches the handler the case recorded for 13.
        for (uint32_t i = 0; i < 4; ++i) mem_write8(12 * 4 + i, mem_read8(13 * 4 + i));
    }

    CpuState cpu;
    // The two tables are arrays of different lengths, which ?: cannot join, so both are copied
    // into vectors.
    for (const auto& r : wide ? std::vector<RegisterName>(std::begin(REGISTERS_386), std::end(REGISTERS_386))
                              : std::vector<RegisterName>(std::begin(REGISTERS_286), std::end(REGISTERS_286))) {
        uint32_t v = value_or(c.regs, r.name, 0);
        if (r.segment) cpu.sregs[r.index] = uint16_t(v);
        else cpu.regs[r.index] = v;
    }
    cpu.eip = value_or(c.regs, wide ? "eip" : "ip", 0);
    // Bit 1 of FLAGS is fixed at 1 on x86, hence 2 as the default.
    cpu.eflags = value_or(c.regs, wide ? "eflags" : "flags", 2);

    // Logging starts after the setup, so the writes that load the case and copy the vector are not
    // taken for the instruction's own. It stops before the checks and the cleanup.
    memory_start_write_log();
    ports_start_log();
    RunOutcome outcome = cpu_run(cpu, CASE_BUDGET);
    memory_stop_write_log();
    ports_stop_log();

    std::string diff;
    // Joins several differences with "; " so that one message lists them all.
    auto note = [&](const std::string& what) { diff += (diff.empty() ? "" : "; ") + what; };

    // CD records the vector of INT n as its exception; every other 6 is #UD.
    if (result.length_limit) {
        // Here and in the next branch just the reason for stopping is compared; registers, memory
        // and ports are not.
        if (outcome.result != RunResult::unsupported_opcode)
            note("expected the invalid-opcode stop of the whole encoding, run ended with result " + std::to_string(int(outcome.result)));
    } else if (c.exception == 6 && file.form != "CD") {
        if (outcome.result != RunResult::unsupported_opcode)
            note("expected an invalid-opcode stop, run ended with result " + std::to_string(int(outcome.result)));
    } else {
        if (outcome.result != RunResult::halted)
            note("run ended with result " + std::to_string(int(outcome.result)) + " at " + hex_text(outcome.cs, 4) + ":" +
                 hex_text(outcome.ip, 4) + " instead of at the HLT");
        for (const auto& r : wide ? std::vector<RegisterName>(std::begin(REGISTERS_386), std::end(REGISTERS_386))
                                  : std::vector<RegisterName>(std::begin(REGISTERS_286), std::end(REGISTERS_286))) {
            uint32_t expected = value_or(c.final_regs, r.name, value_or(c.regs, r.name, 0));
            uint32_t actual = r.segment ? cpu.sregs[r.index] : cpu.regs[r.index];
            // 286 cases record 16-bit registers while CpuState holds 32 bits, so the upper half is
            // dropped.
            if (!wide) actual &= 0xFFFF;
            if (expected != actual) note(std::string(r.name) + " " + hex_text(actual, 4) + " expected " + hex_text(expected, 4));
        }
        const char* ip_name = wide ? "eip" : "ip";
        uint32_t expected_ip = value_or(c.final_regs, ip_name, value_or(c.regs, ip_name, 0));
        if (cpu.eip != expected_ip) note(std::string(ip_name) + " " + hex_text(cpu.eip, 4) + " expected " + hex_text(expected_ip, 4));

        uint32_t mask = file.flags_mask_386;
        if (c.exception == 0) mask &= DIVIDE_ERROR_FLAGS_MASK;
        const char* flags_name = wide ? "eflags" : "flags";
        // The file's mask covers the low 16 bits; the OR adds the upper ones and the AND keeps
        // bits 16 and 17 of them. A mask of F72Ah becomes 3F72Ah.
        uint32_t full_mask = wide ? ((mask | 0xFFFF0000u) & EFLAGS_CAPTURED_386) : mask;
        uint32_t expected_flags = value_or(c.final_regs, flags_name, value_or(c.regs, flags_name, 2));
        if ((cpu.eflags & full_mask) != (expected_flags & full_mask))
            note(std::string(flags_name) + " " + hex_text(cpu.eflags, 4) + " expected " + hex_text(expected_flags, 4) +
                 " under mask " + hex_text(full_mask, 4));

        // The FLAGS word of a divide-error frame holds undefined flags too.
        std::map<uint32_t, uint8_t> byte_masks;
        if (c.exception == 0) {
            uint32_t ss = value_or(c.final_regs, "ss", value_or(c.regs, "ss", 0));
            uint32_t sp = value_or(c.final_regs, wide ? "esp" : "sp", value_or(c.regs, wide ? "esp" : "sp", 0));
            // An interrupt leaves IP at SP, CS at SP+2 and FLAGS at SP+4. The cast wraps the
            // offset within the segment: with SP at FFFEh the word is at 0002h.
            uint32_t at = linear_address(uint16_t(ss), uint16_t(sp + 4));
            // Low byte first: a mask of F72Ah puts 2Ah here and F7h on the byte above.
            byte_masks[at] = uint8_t(mask);
            byte_masks[(at + 1) & ADDRESS_MASK] = uint8_t(mask >> 8);
        }
        std::map<uint32_t, uint8_t> expected_memory;
        // final_ram is applied second and wins, so a byte listed in ram alone must come through
        // unchanged.
        for (auto [address, value] : c.ram) expected_memory[address] = value;
        for (auto [address, value] : c.final_ram) expected_memory[address] = value;
        for (auto [address, value] : expected_memory) {
            uint8_t m = byte_masks.count(address) ? byte_masks[address] : 0xFF;
            uint8_t actual = mem_read8(address);
            if ((actual & m) != (value & m)) note("memory " + hex_text(address, 5) + "=" + hex_text(actual, 2) + " expected " + hex_text(value, 2));
        }
        // Catches writes the comparison above cannot see. One is enough to fail the case, so the
        // loop stops there and keeps the message short.
        for (const WriteRecord& w : memory_write_log()) {
            if (!known.count(w.address)) {
                note("stray write " + hex_text(w.address, 5) + "=" + hex_text(w.value, 2));
                break;
            }
        }

        std::vector<std::pair<uint16_t, uint8_t>> writes;
        std::vector<uint16_t> reads;
        for (const PortTransfer& t : ports_log()) {
            if (t.is_write) writes.emplace_back(t.port, t.value);
            else reads.push_back(t.port);
        }
        // Both lists are compared in sequence, so the order and number of transfers count, not
        // just the ports involved.
        if (writes != c.io_writes)
            note("port writes" + port_writes_text(writes) + " expected" + port_writes_text(c.io_writes));
        if (reads != c.io_reads) note("port reads" + port_reads_text(reads) + " expected" + port_reads_text(c.io_reads));
    }

    // Put back plain zeroed memory for the next case.
    for (uint32_t address : known) mem_write8(address, 0);
    for (const WriteRecord& w : memory_write_log()) mem_write8(w.address, 0);
    // The copied vector was written before logging began and need not be in known, so it is
    // cleared separately.
    if (result.stack_fault) {
        for (uint32_t i = 0; i < 4; ++i) mem_write8(12 * 4 + i, 0);
    }

    result.passed = diff.empty();
    if (!result.passed) {
        result.mismatch = "case " + c.index + " " + c.hash + " \"" + c.name + "\" bytes " + c.bytes;
        if (c.exception >= 0) result.mismatch += " exception " + std::to_string(c.exception) + (result.stack_fault ? " (as 12)" : "");
        result.mismatch += ": " + diff;
    }
    return result;
}

// Returns the number of failures, or -1 when no case file was found, so 0 means that everything
// found has passed.
long run_conformance(const std::vector<std::string>& directories, std::FILE* out) {
    std::vector<std::string> paths;
    for (const std::string& directory : directories) {
        std::error_code ec;
        // A directory that cannot be opened or walked sets ec, which ends its loop; it is reported
        // below, and files found before the error are kept.
        for (auto it = std::filesystem::recursive_directory_iterator(directory, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::string path = it->path().string();
            // 7 is the length of ".txt.gz"; the size test keeps the subtraction from wrapping on
            // shorter paths.
            if (it->is_regular_file() && path.size() > 7 && path.compare(path.size() - 7, 7, ".txt.gz") == 0) paths.push_back(path);
        }
        if (ec) std::fprintf(out, "%s: %s\n", directory.c_str(), ec.message().c_str());
    }
    // Directory iteration has no specified order; sorting makes reports comparable between runs.
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        std::fprintf(out, "no case files found\n");
        return -1;
    }
    conform_begin();
    long passed = 0, failed = 0;
    for (const std::string& path : paths) {
        ConformFile file;
        std::string error;
        if (!read_conform_file(path, file, error)) {
            std::fprintf(out, "%s\n", error.c_str());
            // An unreadable file counts as one failure, whatever number of cases it holds, and the
            // run goes on.
            ++failed;
            continue;
        }
        long form_passed = 0, stack_faults = 0, length_limits = 0;
        std::string first_mismatch;
        for (const ConformCase& c : file.cases) {
            CaseResult r = run_conform_case(file, c);
            if (r.passed) {
                ++form_passed;
                // Both special kinds are counted among passed cases, so they explain part of
                // form_passed and are not added to it.
                if (r.stack_fault) ++stack_faults;
                if (r.length_limit) ++length_limits;
            } else if (first_mismatch.empty()) {
                // Later mismatches in the same file raise the failure count without being printed.
                first_mismatch = r.mismatch;
            }
        }
        long form_failed = long(file.cases.size()) - form_passed;
        passed += form_passed;
        failed += form_failed;
        // Keeps the text before the first space; with no space, find returns npos and substr keeps
        // the whole string.
        std::string cpu_name = file.cpu.substr(0, file.cpu.find(' '));
        std::fprintf(out, "%-6s %-8s %-8s %4ld/%-4zu passed", file.form.c_str(), file.mnemonic.c_str(), cpu_name.c_str(),
                     form_passed, file.cases.size());
        if (stack_faults) std::fprintf(out, " (%ld as #SS 12)", stack_faults);
        if (length_limits) std::fprintf(out, " (%ld over the 80286's 10-byte limit, invalid opcode here)", length_limits);
        if (!first_mismatch.empty()) std::fprintf(out, "; first mismatch: %s", first_mismatch.c_str());
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "%ld passed, %ld failed\n", passed, failed);
    return failed;
}
