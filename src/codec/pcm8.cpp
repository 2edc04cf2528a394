// Rounded linear offset binary: a value to the nearest of an 8-bit DAC's
// 256 levels, 128 + 128 x value / peak level, clipped to 0..255, so that
// through a DAC that rounds, code and level are one.  Beside it the same
// codes chosen with the coding error fed back through a filter that moves
// it out of the band the ear is given (20 Hz to 0.85 of the Nyquist
// frequency) into the band above it: first and second order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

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
void encode_rounded(const codec& c, const std::int32_t* values, std::size_t n, bool last, const encode_request& r,
                    encode_state& s, std::vector<unsigned char>& bytes)
{
    byte_law_encode(c, values, n, last, r, s, bytes);
    for (std::size_t i = 0; i < n; ++i) {
        const double p = place(values[i], r.peak);
        s.clipped += p >= 255.5 || p < -0.5;
    }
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

// The errors of the last two codes, in levels, from one block to the next.
struct shaped_state {
    double e1 = 0, e2 = 0;
};

void encode_shaped(const std::int32_t* values, std::size_t n, std::int32_t peak, encode_state& s,
                   std::vector<unsigned char>& bytes, const shaping& h)
{
    if (!s.own)
        s.own = std::make_shared<shaped_state>();
    shaped_state& e = *static_cast<shaped_state*>(s.own.get());
    const std::size_t at = bytes.size();
    bytes.resize(at + n);
    for (std::size_t i = 0; i < n; ++i) {
        const double want = place(values[i], peak) + h.h1 * e.e1 + h.h2 * e.e2;
        double q = std::floor(want + 0.5);
        if (q < 0 || q > 255) {
            ++s.clipped;
            q = q < 0 ? 0 : 255;
        }
        bytes[at + i] = static_cast<unsigned char>(q);
        // A clipped code's error is held to a level, so that it does not
        // ring on.
        e.e2 = e.e1;
        e.e1 = std::max(-1.0, std::min(1.0, q - want));
    }
}

void encode_first(const codec&, const std::int32_t* values, std::size_t n, bool, const encode_request& r,
                  encode_state& s, std::vector<unsigned char>& bytes)
{
    encode_shaped(values, n, r.peak, s, bytes, {-0.17001, 0});
}

void encode_second(const codec&, const std::int32_t* values, std::size_t n, bool, const encode_request& r,
                   encode_state& s, std::vector<unsigned char>& bytes)
{
    encode_shaped(values, n, r.peak, s, bytes, {-0.20159, 0.18575});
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
