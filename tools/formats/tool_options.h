// What the sprite tools share on their command lines.
#pragma once
#include <optional>
#include <string>

// The whole of text as a number in [low, high], or nothing.
std::optional<long> parse_whole_number(const std::string& text, long low, long high);

// When argv[i] is option, its value: "-Xvalue" or "-X value" for a short
// option, "--name=value" or "--name value" for a long one. At the end of the
// arguments the value is empty. False, with i unchanged, when argv[i] is
// another argument; i moves past a value taken from the next argument.
bool option_value(int argc, char** argv, int& i, const char* option, std::string& value);
