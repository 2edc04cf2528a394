// The codes of a byte law, peak level and inversion, indexed by what a
// frame holds, so that kestrel's frame loop looks codes up instead of
// taking a logarithm per sample.
#pragma once

#include <cstdint>

#include "codec/codec.h"

// The code for every decoded value (-32768..32767).  Inversion commutes
// with averaging (both truncate toward zero), so it is folded in:
// codes[std::uint16_t(v)] is the code of v, or of -v when inverted.
// Indexed by the value's 16-bit pattern, so that a 16-bit mono sample is
// its own index.  Layouts of one or two bytes a frame have small tables of
// their own.
struct code_table {
    bool ready = false;              // codes hold the choice below
    byte_law law = nullptr;          // the law the codes are of
    std::int32_t peak = 0;           // the peak level the codes were made for
    bool invert = false;             // codes are those of the negated value
    unsigned char codes[65536];
    bool bytes_ready = false;        // the 8-bit tables below follow codes
    unsigned char mono8[256];              // an 8-bit mono sample's code
    unsigned char mono8_pairs[65536][2];   // the codes of two 8-bit mono samples a, b at a | b << 8
    unsigned char stereo8[512];            // an 8-bit stereo frame's code, at left + right
};

// The choice of codes that a table is made for.
struct code_choice {
    byte_law law;
    std::int32_t peak;  // at least 1
    bool invert;
};

// Fills the codes for the choice unless the table already holds it.
void prepare_code_table(code_table& table, const code_choice& choice);

// Fills the 8-bit tables from the codes unless they already follow them.
void prepare_byte_tables(code_table& table);
