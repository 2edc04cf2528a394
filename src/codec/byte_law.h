// What the memoryless 8-bit laws share: the runs of values that one code
// stands for, the sample each code expands to, and their side of the coder
// interface (encode, decode and the chip's decoder through a table of 256
// levels).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "codec/codec.h"

// Calls run(first, last, code) for each run of values first..last of
// -32768..32767 (negated first when invert is set) that share a code, in
// rising order.  Each law is monotonic in the value on each side of zero,
// so the values of one code form a run on each side: its end is found by
// a galloping search, a few law calls a code instead of one a value.
template <typename Run>
void for_each_code_run(byte_law law, std::int32_t peak, bool invert, Run run)
{
    auto code_at = [&](std::int32_t v) { return static_cast<unsigned char>(law(invert ? -v : v, peak)); };
    for (std::int32_t side_end : {-1, 32767}) {
        std::int32_t v = side_end < 0 ? -32768 : 0;
        while (v <= side_end) {
            const unsigned char k = code_at(v);
            std::int32_t last = v, step = 1;  // code_at(last) == k
            while (step > 0) {
                if (last + step <= side_end && code_at(last + step) == k) {
                    last += step;
                    step *= 2;
                } else {
                    step /= 2;
                }
            }
            run(v, last, k);
            v = last + 1;
        }
    }
}

// The sample each of the 256 codes expands to.
struct expansion {
    std::int16_t sample[256];
};

// Fills the table for a law at a peak level, any level from 1 up.  A code
// expands to the middle of the 16-bit values within the peak level that
// the law maps to it (so the top codes play at about the peak level,
// whatever was clipped onto them).  A code the law never gives expands as
// the nearest code on the same side of zero that it does give (the one
// that expands nearer zero on a tie); where it gives none on that side, as
// the nearest code given on the other side.
void build_expansion(expansion& table, byte_law law, std::int32_t peak);

// The sample each code sends to a DAC: its expansion, but that the codes
// of 0 and of -1 (mu-law's +0 and -0) both play silence, the DAC's middle,
// so that a pause plays no rectified step.  Without a DAC (neither bits
// nor levels), the expansion itself.
void dac_expansion(expansion& table, byte_law law, std::int32_t peak, const dac& d);

// The level of each of the 256 codes at a DAC: the decoding table of
// kestrel-expand -t and of a bank.
void decoding_levels(const codec& c, std::int32_t peak, const dac& d, long levels[256]);

// The byte laws' side of the coder interface.
void byte_law_encode(const codec& c, const std::int32_t* values, std::size_t n, bool last, const encode_request& r,
                     encode_state& s, std::vector<unsigned char>& bytes);
void byte_law_decode(const codec& c, const unsigned char* bytes, std::size_t n, std::int32_t peak, const dac& out,
                     std::int16_t* samples, std::uint32_t& state);
c_decoder byte_law_chip(const codec& c, const c_request& r);
