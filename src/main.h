// The command-line driver: options, the loop over the inputs, the console
// record and the exit status.
#pragma once

#include <cstdint>
#include <string>

#include "common.h"

// Exit statuses of the program.
constexpr int exit_ok = 0;      // every input converted
constexpr int exit_failed = 1;  // some input failed, or a fatal error
constexpr int exit_usage = 2;   // no arguments: the usage text was printed

// The output name for an input: the first ".WAV", else the first ".wav",
// else the first "." and all after it become ".bin"; else ".bin" is added.
std::string derive_output_name(const std::string& input);

// Reads an option value as a decimal integer: leading white space and one
// sign, digits up to the first non-digit, wrapping modulo 2^32; 0 without
// digits.
std::int32_t parse_number(const char* text);

// The peak level an option value gives: made positive, at least 1 (the
// most negative value, which has no positive counterpart, gives 1 too).
std::int32_t peak_level_of(std::int32_t value);

// The whole program; returns its exit status.
int kestrel_main(int argc, char** argv);
