// The two byte coders, the scale of the values they code, and the runs of
// values that share a code, which the code tables and kestrel-expand's
// expansion are both built from.
#pragma once

#include <cstdint>
#include <initializer_list>

// Which code a value becomes.
enum class coder {
    u255law,  // mu-law (mu = 255): sign bit 0x80 for zero and above, 7-bit magnitude
    linear,   // offset binary: 128 + 128 x ratio
};

// Every value that reaches a coder lies in this range: a frame decodes to
// a signed 16-bit value, and inversion can negate -32768.
constexpr std::int32_t min_value = -32768;
constexpr std::int32_t max_value = 32768;

// An unsigned 8-bit sample's value on that 16-bit scale.
inline std::int32_t byte_value(unsigned char b)
{
    return (static_cast<std::int32_t>(b) - 128) * 256;
}

// The unused headroom of a peak against a peak level, in per cent of the
// level, truncated; in 64 bits, since (level - peak) x 100 overflows 32
// for large levels.
inline std::int32_t headroom_percent(std::int32_t peak, std::int32_t peak_level)
{
    return static_cast<std::int32_t>((std::int64_t{peak_level} - peak) * 100 / peak_level);
}

// Mu-law (mu = 255) code: sign bit 0x80 for zero and above, 7-bit magnitude.
int u255law(std::int32_t sample, std::int32_t peak);

// Offset-binary code: 128 + 128 x ratio, truncated, clamped to 0..255.
int linear(std::int32_t sample, std::int32_t peak);

// The code of a value under a coder at a peak level.
inline int code(coder c, std::int32_t sample, std::int32_t peak)
{
    return c == coder::u255law ? u255law(sample, peak) : linear(sample, peak);
}

// Calls run(first, last, code) for each run of values first..last of
// -32768..32767 (negated first when invert is set) that share a code, in
// rising order.  Both coders are monotonic in the value on each side of
// zero, so the values of one code form a run on each side: its end is
// found by a galloping search, a few coder calls a code instead of one a
// value.
template <typename Run>
void for_each_code_run(coder c, std::int32_t peak, bool invert, Run run)
{
    auto code_at = [&](std::int32_t v) { return static_cast<unsigned char>(code(c, invert ? -v : v, peak)); };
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
