// The tests' model of the coders, the expansion and the DAC.
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Works out expected results by direct arithmetic and exhaustive search. The mu-law object fills
// its thresholds once and searches them for each value; the expansion turns a coder round by
// running the 16-bit values within the peak through it. One DAC function rounds a sample to a
// level and the other scales a level back. The ADPCM functions share one decoder, whose state
// carries over from code to code, so codes must be fed in order.
u255_reference::u255_reference(long peak)
{
    threshold[0] = 0;
    for (int k = 1; k <= 127; ++k)
        threshold[k] = peak * (std::exp(k / 23.08L) - 1) / 255;
}

int u255_reference::code(long value) const
{
    const long double magnitude = std::fabs(static_cast<long double>(value));
    // The thresholds rise with k: the magnitude is the number of them,
    // beyond threshold[0], that the value reaches.
    const int m = static_cast<int>(std::upper_bound(threshold + 1, threshold + 128, magnitude) - (threshold + 1));
    // At peak 32768 the values 0 and -1 get 0x80 and 0x00: both have magnitude 0, since
    // threshold[1] is about 5.7.
    return (value >= 0 ? 0x80 : 0x00) | m;
}

int reference_linear(long value, long peak)
{
    // At peak 32768, -1000 gives -3.9, truncated to -3, hence 125; the peak itself gives 256,
    // which the clamp brings to 255.
    const long long v = 128LL * value / peak + 128;  // C++ division truncates toward zero
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

int reference_code(bool u255, long value, long peak)
{
    return u255 ? u255_reference(peak).code(value) : reference_linear(value, peak);
}

reference_expansion::reference_expansion(bool u255, long peak, bool dac)
{
    const u255_reference mu(u255 ? peak : 1);
    long lo[256] = {}, hi[256] = {};
    std::fill(given, given + 256, false);
    // The scan rises and a code's values are contiguous, so the first and last value met are the
    // ends of its run. Linear code 129 at peak 32768 gets 256 to 511, whose middle is 383.
    for (long v = std::max(-32768L, -peak); v <= std::min(32767L, peak); ++v) {
        const int c = u255 ? mu.code(v) : reference_linear(v, peak);
        if (!given[c])
            lo[c] = v;
        given[c] = true;
        hi[c] = v;
    }
    int middle[256] = {};
    for (int c = 0; c < 256; ++c)
        if (given[c])
            middle[c] = static_cast<int>((lo[c] + hi[c]) / 2);
    for (int c = 0; c < 256; ++c) {
        int from = given[c] ? c : -1;
        const bool upper = c >= 0x80;
        auto same_side = [&](int k) { return k >= 0 && k <= 255 && (k >= 0x80) == upper && given[k]; };
        // Only codes the coder gives are candidates, so a borrowed sample is never lent on.
        for (int d = 1; from < 0 && d < 128; ++d) {
            const bool below = same_side(c - d), above = same_side(c + d);
            if (below && above)
                from = std::abs(middle[c + d]) < std::abs(middle[c - d]) ? c + d : c - d;
            else if (below || above)
                from = below ? c - d : c + d;
        }
        // None on its side: every given code is on the other.
        const bool none_here = from < 0;
        for (int k = 0; none_here && k < 256; ++k)
            if (given[k] && (from < 0 || std::abs(k - c) < std::abs(from - c)))
                from = k;
        sample[c] = middle[from];
    }
    // The zeros go in last, so codes filled from a neighbour above keep that neighbour's true
    // middle.
    if (dac)
        for (long v : {0L, -1L})
            sample[u255 ? mu.code(v) : reference_linear(v, peak)] = 0;
}

long reference_dac_level(int bits, int levels, long sample)
{
    const long long unsigned_sample = sample + 32768LL;
    // Adding half the divisor rounds half up in integers: with 255 levels, sample 0 falls at 127.5
    // and becomes 128.
    if (levels > 0)
        return static_cast<long>((2 * unsigned_sample * levels + 65536) / 131072);
    // At 8 bits, sample 32767 rounds to 256, one past the top level, so the minimum holds it at
    // 255.
    if (bits > 0)
        return static_cast<long>(std::min((2 * unsigned_sample + (65536LL >> bits)) / (131072LL >> bits),
                                          (1LL << bits) - 1));
    return sample;
}

double reference_dac_played(int bits, int levels, long level)
{
    if (levels > 0)
        return static_cast<double>(level) * 65536.0 / levels - 32768.0;
    if (bits > 0)
        return static_cast<double>(level * (65536L >> bits)) - 32768.0;
    return static_cast<double>(level);
}

namespace {

const long ima_steps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,    31,
    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,   130,   143,
    157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,   544,   598,   658,
    724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,
    3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int ima_index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

unsigned ima_code(const unsigned char* bytes, unsigned long i)
{
    return i % 2 == 0 ? bytes[i / 2] & 0x0F : bytes[i / 2] >> 4;
}

}  // namespace

long ima_reference::next(unsigned code)
{
    // The step is read before the index moves, so an index change first tells on the next code.
    // From a fresh state, code 5 adds 0 + 7 + 1 = 8 and moves the index to 4, where the step is
    // 11.
    const long step = ima_steps[index];
    long difference = step >> 3;
    if (code & 4)
        difference += step;
    if (code & 2)
        difference += step >> 1;
    if (code & 1)
        difference += step >> 2;
    if (code & 8)
        predictor -= difference;
    else
        predictor += difference;
    if (predictor > 32767)
        predictor = 32767;
    if (predictor < -32768)
        predictor = -32768;
    index += ima_index_table[code];
    if (index < 0)
        index = 0;
    if (index > 88)
        index = 88;
    return predictor;
}

double ima_squared_error(const unsigned char* bytes, const long* values, unsigned long n, int start)
{
    ima_reference d;
    // The start must lie in 0..88, because next reads the step table before it clamps the index.
    d.index = start;
    double sum = 0;
    for (unsigned long i = 0; i < n; ++i) {
        const double e = static_cast<double>(d.next(ima_code(bytes, i)) - values[i]);
        sum += e * e;
    }
    return sum;
}

void ima_nearest_codes(const long* values, unsigned long n, unsigned char* bytes)
{
    ima_reference d;
    // The nibbles are ORed in below, so the bytes must start clear; an odd n leaves the last high
    // nibble 0.
    for (unsigned long i = 0; i < (n + 1) / 2; ++i)
        bytes[i] = 0;
    for (unsigned long i = 0; i < n; ++i) {
        unsigned best = 0;
        long least = -1;
        for (unsigned code = 0; code < 16; ++code) {
            // Trying a code on a copy leaves the real state alone until the best code is known.
            ima_reference trial = d;
            const long e = std::labs(trial.next(code) - values[i]);
            if (least < 0 || e < least) {
                least = e;
                best = code;
            }
        }
        d.next(best);
        bytes[i / 2] = static_cast<unsigned char>(bytes[i / 2] | (i % 2 == 0 ? best : best << 4));
    }
}
