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

// Fills the table for a coder at a peak level, any level from 1 up.  A
// code expands to the middle of the 16-bit values within the peak level
// that the coder maps to it (so the top codes play at about the peak
// level, whatever was clipped onto them).  A code the coder never gives
// expands as the nearest code on the same side of zero that it does give
// (the one that expands nearer zero on a tie); where it gives none on that
// side, as the nearest code given on the other side.
void build_expansion(expansion& table, coder coding, std::int32_t peak);

// The most codes one WAVE file can hold: two bytes of samples each, and
// its sizes fields count the data and 36 header bytes in 32 bits.
constexpr std::uint64_t max_codes = (0xFFFFFFFFull - 36) / 2;

// Expands codes from in to out as little-endian 16-bit samples (with
// sample_bytes 1, as the bytes of 8-bit samples), at most limit codes;
// returns how many were taken.  Stops early when out fails.
std::uint64_t expand_codes(reader& in, writer& out, const expansion& table, std::uint64_t limit,
                           int sample_bytes = 2);

// The level of one code for a DAC of bits (0: the signed 16-bit sample;
// 1..16: the unsigned level (expansion + 32768) >> (16 - bits)), or, with
// levels above 0, for a PWM that counts to that TOP: the expansion scaled
// to 0..levels and rounded, silence at the middle.
long table_value(const expansion& table, int code, int bits, int levels = 0);

// What a DAC of bits (or a PWM that counts to levels) plays for a code, on
// the 16-bit scale: its level put back on that scale, 0 at the middle; with
// neither, the expansion itself.
double dac_value(const expansion& table, int code, int bits, int levels);

// The WAVE samples that hold what the DAC plays, exactly where they can:
// 8-bit samples for a DAC of up to 8 bits (the level in the top bits),
// 16-bit ones otherwise (a PWM's levels rounded to them).
int dac_sample_bits(int bits, int levels);
void build_dac_samples(expansion& samples, const expansion& table, int bits, int levels);
