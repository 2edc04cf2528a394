// Types the modules share: the option values that the driver sets and the
// walker and converter read, the format chunk's fields that the walker
// reads and the converter uses, and what became of one input.
#pragma once

#include <cstdint>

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

// The fields of the format chunk that the program reads.
struct wave_format {
    std::int16_t format_tag = 0;        // 1 for PCM
    std::int16_t channels = 0;          // 1 or 2
    std::uint32_t sample_rate = 0;      // read, not used
    std::uint32_t bytes_per_second = 0; // read, not used
    std::int16_t block_align = 0;       // bytes per frame, 0..16 once accepted
    std::int16_t bits_per_sample = 0;   // 8 or less: unsigned bytes; wider: words
};

