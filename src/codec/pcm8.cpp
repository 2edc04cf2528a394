// Rounded linear offset binary: a value to the nearest of an 8-bit DAC's
// 256 levels, 128 + 128 x value / peak level, clipped to 0..255, so that
// through a DAC that rounds, code and level are one.  Beside it the same
// codes chosen with the coding error fed back through a filter that moves
// it out of the band the ear is given (20 Hz to 0.85 of the Nyquist
// frequency) into the band above it: first and second order.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "codec/byte_law.h"

namespace {

// The code's exact place between the levels: 128 at silence.
double place(std::int32_t value, std::int32_t peak)
{
    return 128.0 + 128.0 * static_cast<double>(value) / static_cast<double>(peak);
}

int rounded(std::int32_t value, std::int32_t peak)
{
    const double v = std::floor(place(value, peak) + 0.5);
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

// The values beyond half a level past either end.
std::uint64_t encode_rounded(const codec& c, const std::vector<std::int32_t>& values, const encode_request& r,
                             std::vector<unsigned char>& bytes, std::uint32_t& start)
{
    const std::int32_t peak = r.peak;
    byte_law_encode(c, values, r, bytes, start);
    std::uint64_t clipped = 0;
    for (std::int32_t v : values) {
        const double p = place(v, peak);
        clipped += p >= 255.5 || p < -0.5;
    }
    return clipped;
}

// The error of each code fed forward to the next values: the coding noise
// takes the shape 1 + h1 z^-1 + h2 z^-2, which gives it least power below
// 0.85 of the Nyquist frequency for its order (the least-squares predictor
// of that band: minimum phase, so the loop is stable).  In the band: 0.13
// dB less noise (first order) and 0.28 dB (second); over the whole band
// 0.12 and 0.31 dB more.
struct shaping {
    double h1, h2;
};

std::uint64_t encode_shaped(const std::vector<std::int32_t>& values, std::int32_t peak, std::vector<unsigned char>& bytes,
                            const shaping& s)
{
    bytes.resize(values.size());
    std::uint64_t clipped = 0;
    double e1 = 0, e2 = 0;  // the errors of the last two codes, in levels
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double want = place(values[i], peak) + s.h1 * e1 + s.h2 * e2;
        double q = std::floor(want + 0.5);
        if (q < 0 || q > 255) {
            ++clipped;
            q = q < 0 ? 0 : 255;
        }
        bytes[i] = static_cast<unsigned char>(q);
        // A clipped code's error is held to a level, so that it does not
        // ring on.
        const double e = std::max(-1.0, std::min(1.0, q - want));
        e2 = e1;
        e1 = e;
    }
    return clipped;
}

std::uint64_t encode_first(const codec&, const std::vector<std::int32_t>& values, const encode_request& r,
                           std::vector<unsigned char>& bytes, std::uint32_t& start)
{
    start = 0;
    return encode_shaped(values, r.peak, bytes, {-0.17001, 0});
}

std::uint64_t encode_second(const codec&, const std::vector<std::int32_t>& values, const encode_request& r,
                            std::vector<unsigned char>& bytes, std::uint32_t& start)
{
    start = 0;
    return encode_shaped(values, r.peak, bytes, {-0.20159, 0.18575});
}

}  // namespace

extern const codec pcm8_codec = {
    "pcm8", "rounded linear offset binary", "rounded 8-bit", "-c pcm8", 8, rounded, rounded, false,
    encode_rounded, byte_law_decode, byte_law_chip,
};

extern const codec pcm8s1_codec = {
    "pcm8s1", "rounded linear offset binary, noise shaped (first order)", "noise-shaped 8-bit", "-c pcm8s1", 8,
    nullptr, rounded, false, encode_first, byte_law_decode, byte_law_chip,
};

extern const codec pcm8s2_codec = {
    "pcm8s2", "rounded linear offset binary, noise shaped (second order)", "noise-shaped 8-bit", "-c pcm8s2", 8,
    nullptr, rounded, false, encode_second, byte_law_decode, byte_law_chip,
};
