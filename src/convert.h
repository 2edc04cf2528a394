// Sample conversion: frames to mono values, peak, inversion, averaging, and
// the two byte coders.
#pragma once

#include <cstdint>

#include "common.h"
#include "stream.h"

// Every value that reaches a coder lies in this range: a frame decodes to
// a signed 16-bit value, and inversion can negate -32768.
constexpr std::int32_t min_value = -32768;
constexpr std::int32_t max_value = 32768;

// The code for every decoded value (-32768..32767) under one coder, peak
// level and inversion, so that the frame loop looks codes up instead of
// taking a logarithm per sample.  Inversion commutes with averaging (both
// truncate toward zero), so it is folded in: codes[std::uint16_t(v)] is the
// code of v, or of -v when inverted.  Indexed by the value's 16-bit pattern,
// so that a 16-bit mono sample is its own index.  Layouts of one or two
// bytes a frame have small tables of their own.
struct code_table {
    bool ready = false;          // codes hold the choice below
    bool u255 = true;            // u255law, or linear when false
    std::int32_t peak = 0;       // the peak level the codes were made for
    bool invert = false;         // codes are those of the negated value
    unsigned char codes[65536];
    bool bytes_ready = false;    // the 8-bit tables below follow codes
    unsigned char mono8[256];              // an 8-bit mono sample's code
    unsigned char mono8_pairs[65536][2];   // the codes of two 8-bit mono samples a, b at a | b << 8
    unsigned char stereo8[512];            // an 8-bit stereo frame's code, at left + right
};

// Mu-law (mu = 255) code: sign bit 0x80 for zero and above, 7-bit magnitude.
int u255law(std::int32_t sample, std::int32_t peak);

// Offset-binary code: 128 + 128 x ratio, truncated, clamped to 0..255.
int linear(std::int32_t sample, std::int32_t peak);

// Fills the codes for the choice unless the table already holds it.
void prepare_code_table(code_table& table, bool u255, std::int32_t peak, bool invert);

// Fills the 8-bit tables from the codes unless they already follow them.
void prepare_byte_tables(code_table& table);

// The mono value of one frame, -32768..32767.  The frame buffer holds at least 16 bytes;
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
