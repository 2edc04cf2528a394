// The expansion of codes back to 16-bit samples, to listen to what a code
// file will sound like, and the decoding table a player needs.
#pragma once

#include <cstdint>
#include <string>

#include "coder.h"
#include "stream.h"

// The sample each of the 256 codes expands to.
struct expansion {
    std::int16_t sample[256];
};

// Fills the table for a coder at a peak level, any level from 1 up.  A code expands to the middle of the
// 16-bit values that the coder maps to it.  A code the coder never gives
// expands as the nearest code on the same side of zero that it does give
// (the one that expands nearer zero on a tie); where it gives none on that
// side, as the nearest code given on the other side.
void build_expansion(expansion& table, coder coding, std::int32_t peak);

// The most codes one WAVE file can hold: two bytes of samples each, and
// its sizes fields count the data and 36 header bytes in 32 bits.
constexpr std::uint64_t max_codes = (0xFFFFFFFFull - 36) / 2;

// Expands codes from in to out as little-endian 16-bit samples, at most
// limit codes; returns how many were taken.  Stops early when out fails.
std::uint64_t expand_codes(reader& in, writer& out, const expansion& table, std::uint64_t limit);

// The C type of the decoding table's values for a DAC of bits (0: signed
// 16-bit samples), and the value of one code.
const char* table_type(int bits);
long table_value(const expansion& table, int code, int bits);

// The decoding table as C source: a comment, and a static const array of
// 256 values named name, indexed by the code byte.  With bits 0 the values
// are the signed expansions; with bits 1..16 the unsigned levels of a DAC
// of that width, (expansion + 32768) >> (16 - bits).
std::string table_source(const expansion& table, coder coding, std::int32_t peak, int bits,
                         const std::string& name);

// The rules for the names of generated C: a C identifier, and whether one
// is taken where the source is included (a keyword of C or C++, main, a
// name reserved to the implementation, or one that <stdint.h>, <stddef.h>
// or <limits.h> may define).
bool c_identifier(const char* name);
bool reserved_name(const std::string& name);
