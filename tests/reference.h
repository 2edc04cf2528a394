// A model of the coders, the expansion and the DAC, written again from
// their rules (the README and the comments of the codec headers) and
// sharing no code with the programs: the expected values of the tests come
// from here, or from the literal tables in codec_tests.cpp.
#pragma once

#include <cstdint>

// Mu-law magnitude k (1 to 127) is reached once |value| is at least
// peak x (e^(k / 23.08) - 1) / 255: the thresholds of
// trunc(23.08 x ln(1 + 255 x |value| / peak)), taken the other way round.
// Bit 7 is set for zero and positive values.
struct u255_reference {
    long double threshold[128];  // threshold[k]: least magnitude of code k

    explicit u255_reference(long peak);
    int code(long value) const;
};

// The linear code: 128 plus 128 x value / peak truncated toward zero,
// clamped to 0..255, in exact integer arithmetic.
int reference_linear(long value, long peak);

// The code of either coder (u255: mu-law, else linear) at a peak level.
int reference_code(bool u255, long value, long peak);

// The sample of every code at a peak level: the middle of the 16-bit
// values within the peak level that the coder gives the code to, halved
// toward zero; a code never given takes the sample of the nearest given
// code on its side of zero (on a tie the one whose sample is nearer zero),
// else that of the nearest given code on the other side.
// For a DAC (dac set), the codes of 0 and of -1 (mu-law's +0 and -0) both
// take the sample 0, so that a pause plays the DAC's middle.
struct reference_expansion {
    int sample[256];
    bool given[256];  // the coder gives the code to some value within the peak level

    reference_expansion(bool u255, long peak, bool dac = false);
};

// A DAC of bits (1 to 16) takes the nearest of its levels to the sample
// made unsigned, (sample + 32768) / 2^(16 - bits) rounded half up, at most
// 2^bits - 1; a PWM counting to levels takes (sample + 32768) x levels /
// 65536 rounded half up; with neither, the sample itself.
long reference_dac_level(int bits, int levels, long sample);

// What a level plays on the 16-bit scale: level x 2^(16 - bits) - 32768
// for the DAC, level x 65536 / levels - 32768 for the PWM, the level
// itself with neither.
double reference_dac_played(int bits, int levels, long level);

// The standard IMA ADPCM decoder: each 4-bit code (bit 3 the sign, bits
// 0-2 the magnitude) adds to the last sample step/8 plus step, step/2 and
// step/4 for each magnitude bit set (each shift taken on its own), and is
// clamped to the 16 bits; the step index moves by -1, -1, -1, -1, 2, 4, 6
// or 8 with the magnitude, held within 0..88 of the standard's 89 steps.
// The codes come two a byte, the earlier in the low nibble.
struct ima_reference {
    long predictor = 0;
    int index = 0;

    long next(unsigned code);
};

// The squared error of the standard samples of n codes from a start index
// against values.
double ima_squared_error(const unsigned char* bytes, const long* values, unsigned long n, int start);

// The codes the nearest-code encoder gives values: from index 0, each code
// the one (lowest first on a tie) whose sample lies nearest its value.
void ima_nearest_codes(const long* values, unsigned long n, unsigned char* bytes);
