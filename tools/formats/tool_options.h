// What the sprite tools share on their command lines.
#pragma once
#include <optional>
#include <string>

// The whole of text as a number in [low, high], or nothing.
std::optional<long> parse_whole_number(const std::string& text, long low, long high);
