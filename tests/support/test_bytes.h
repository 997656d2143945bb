// Hex text <-> bytes for the golden tables of the compiler tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Turns hex text into bytes and bytes back into spaced upper-case hex, so that tests can compare
// them as text. Of the letters, from_hex takes A-F in upper case and skips any other character; an
// odd last digit is dropped, so "C6 4" gives just the byte C6.
inline std::vector<uint8_t> from_hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    int digits = 0;
    for (char c : text) {
        int nibble = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (nibble < 0) continue;
        value = value * 16 + unsigned(nibble);
        if (++digits == 2) {
            bytes.push_back(uint8_t(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

inline std::string to_hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char cell[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", bytes[i]);
        text += cell;
    }
    return text;
}

inline std::string to_hex(const std::vector<uint8_t>& bytes) { return to_hex(bytes.data(), bytes.size()); }
