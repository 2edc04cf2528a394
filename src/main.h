// The command-line driver: options, the loop over the inputs, the console
// record and the exit status.
#pragma once

#include <cstdint>
#include <string>

// The option values; they change only between inputs, as options are read.
struct run_settings {
    std::int16_t invert = 1;          // -1 after -i: every value is negated
    bool use_u255law = true;          // cleared by -l: linear offset codes
    std::int32_t peak_level = 32768;  // -p: full-scale reference, at least 1
    bool size_given = false;          // -s was given, whatever its value
    std::int32_t output_size = 0;     // -s: wanted output bytes per data chunk
    bool derive_name = true;          // cleared by -o
    std::int16_t verbose = 0;         // one more for each -v
};

// What became of one input, and so of the run.
enum class outcome {
    ok,      // converted without an error message
    failed,  // an error was reported; the run goes on with the next argument
    fatal,   // an error was reported; the run ends now
};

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
