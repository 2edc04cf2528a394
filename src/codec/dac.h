// The DAC or PWM a chip plays through: the level it is given for a 16-bit
// sample, and that level heard back on the 16-bit scale.  One rule for the
// decoding tables, the WAVE files of what a chip plays, the report and the
// figures measured on it.
#pragma once

#include <cstdint>
#include <string>

// Neither set: the signed 16-bit sample itself.
struct dac {
    int bits = 0;    // an unsigned DAC of 1 to 16 bits
    int levels = 0;  // a PWM that counts 0 to levels (1 to 65535)
};

// The level of a 16-bit sample: for a DAC of bits, the nearest of its
// levels, (sample + 32768 + half a step) >> (16 - bits), at most the top
// one; for a PWM, the sample scaled to 0..levels and rounded; silence at
// the middle of either; with neither, the sample.
long dac_level(const dac& d, std::int32_t sample);

// What a level plays, on the 16-bit scale, 0 at the middle.
double dac_played(const dac& d, long level);

// The bits of a WAVE sample that holds what the DAC plays exactly where it
// can: 8 for a DAC of up to 8 bits (the level in the top bits), 16
// otherwise (a PWM's levels rounded to them).
int dac_sample_bits(const dac& d);

// That WAVE sample for a 16-bit sample.
std::int16_t dac_wave_sample(const dac& d, std::int32_t sample);

// The DAC as a bank's header names it after "for the DAC or PWM": " of 8
// bits", " counting to 255", " (signed 16-bit)".
std::string dac_named(const dac& d);

// The C type that holds the levels.
const char* dac_c_type(const dac& d);

// C statements that return the level of a 16-bit sample as dac_level
// gives it, for a decoder on the chip that makes its samples as it plays:
// the sample plus 32768 is in the uint16_t named offset (unsigned, so that
// an 8-bit chip needs no arithmetic wider than 16 bits but for a PWM's).
std::string dac_c_return(const dac& d, const std::string& offset);

// Reads -b (bits, 1 to 16) or --levels (letter L, 1 to 65535) into d, as
// kestrel-expand and kestrel-bank take them; an error's text, or empty.
std::string dac_option(char option, const char* value, dac& d);

namespace text {

std::string bits_and_levels();

}  // namespace text
