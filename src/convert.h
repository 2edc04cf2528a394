// Sample conversion: frames to mono values, peak, inversion, averaging, and
// the two byte coders.
#pragma once

#include <cstdint>

#include "main.h"
#include "stream.h"

struct wave_format;

// Every sample value that reaches a coder lies in this range.
constexpr std::int32_t min_value = -32768;
constexpr std::int32_t max_value = 32768;

// The codes of one coder at one peak level for every value, so that the
// frame loop looks codes up instead of taking a logarithm per sample.
struct code_table {
    bool ready = false;          // codes hold the coder below
    bool u255 = true;            // u255law, or linear when false
    std::int32_t peak = 0;       // the peak level the codes were made for
    unsigned char codes[max_value - min_value + 1];  // index: value - min_value
};

// Mu-law (mu = 255) code: sign bit 0x80 for zero and above, 7-bit magnitude.
int u255law(std::int32_t sample, std::int32_t peak);

// Offset-binary code: 128 + 128 x ratio, truncated, clamped to 0..255.
int linear(std::int32_t sample, std::int32_t peak);

// Fills the table for the coder and peak level unless it already holds it.
void prepare_code_table(code_table& table, bool u255, std::int32_t peak);

// The mono value of one frame.  The frame buffer holds at least 16 bytes;
// bytes beyond the block align must be zero.
std::int32_t decode_frame(const unsigned char* frame, const wave_format& format);

// What a data chunk's conversion hands back to the walker.
struct chunk_result {
    bool ok;                  // false: a fatal error was reported
    std::int32_t remaining;   // declared size less the bytes of the frames read
};

// Converts the frames of one data chunk of declared size `size` to code
// bytes, then prints the peak and headroom report.
chunk_result convert_data_chunk(reader& in, std::int32_t size, const wave_format& format,
                                const run_settings& settings, unsigned char* frame_buffer,
                                code_table& table, writer& out);
