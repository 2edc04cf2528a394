#include "convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KESTREL_X86 1
#endif


int u255law(std::int32_t sample, std::int32_t peak)
{
    double ratio = static_cast<double>(sample) / static_cast<double>(peak);
    int sign;
    double t;
    if (ratio < 0) {
        sign = 0x00;
        t = ratio * -255.0;
    } else {
        sign = 0x80;
        t = ratio * 255.0;
    }
    // 23.08, not 128 / ln 256: the codes written so far use this curve.
    double scaled = std::log(t + 1.0) * 23.08;
    int magnitude = scaled > 127.0 ? 127 : static_cast<int>(scaled);
    return sign | magnitude;
}

int linear(std::int32_t sample, std::int32_t peak)
{
    double ratio = static_cast<double>(sample) / static_cast<double>(peak);
    // |128 x ratio| stays below 2^39 for any 32-bit input: exact in 64 bits.
    std::int64_t v = static_cast<std::int64_t>(128.0 * ratio) + 128;
    if (v < 0)
        return 0;
    if (v > 255)
        return 255;
    return static_cast<int>(v);
}

void prepare_code_table(code_table& table, bool u255, std::int32_t peak, bool invert)
{
    if (table.ready && table.u255 == u255 && table.peak == peak && table.invert == invert)
        return;
    auto code = [&](std::int32_t v) {
        const std::int32_t x = invert ? -v : v;
        return static_cast<unsigned char>(u255 ? u255law(x, peak) : linear(x, peak));
    };
    // Both coders are monotonic in the value on each side of zero, so the
    // values of one code form a run: its end is found by a galloping
    // search, a few coder calls a code instead of one a value.
    for (std::int32_t side_end : {-1, 32767}) {
        std::int32_t v = side_end < 0 ? -32768 : 0;
        while (v <= side_end) {
            const unsigned char c = code(v);
            std::int32_t last = v, step = 1;  // code(last) == c
            while (step > 0) {
                if (last + step <= side_end && code(last + step) == c) {
                    last += step;
                    step *= 2;
                } else {
                    step /= 2;
                }
            }
            for (std::int32_t x = v; x <= last; ++x)
                table.codes[static_cast<std::uint16_t>(x)] = c;
            v = last + 1;
        }
    }
    table.ready = true;
    table.u255 = u255;
    table.peak = peak;
    table.invert = invert;
    table.bytes_ready = false;
}

namespace {

// An unsigned 8-bit sample's value on the 16-bit scale.
inline std::int32_t byte_value(unsigned char b)
{
    return (static_cast<std::int32_t>(b) - 128) * 256;
}

inline unsigned char code_of(const code_table& table, std::int32_t v)
{
    return table.codes[static_cast<std::uint16_t>(v)];
}

}  // namespace

void prepare_byte_tables(code_table& table)
{
    if (table.bytes_ready)
        return;
    for (int b = 0; b < 256; ++b)
        table.mono8[b] = code_of(table, byte_value(static_cast<unsigned char>(b)));
    for (int i = 0; i < 65536; ++i) {
        table.mono8_pairs[i][0] = table.mono8[i & 0xFF];
        table.mono8_pairs[i][1] = table.mono8[i >> 8];
    }
    // The mix of two bytes a, b is (a + b - 256) x 128 exactly (the sum of two
    // multiples of 256 halves without a remainder): its code depends on the
    // sum alone, and 511 codes fit in the first level of the cache.
    for (int sum = 0; sum <= 510; ++sum)
        table.stereo8[sum] = code_of(table, (sum - 256) * 128);
    table.bytes_ready = true;
}

namespace {

// Where a frame's channel values lie.
struct frame_layout {
    bool wide;      // 16-bit words; otherwise unsigned bytes
    bool stereo;    // two channels averaged; otherwise the first alone
    int first;      // byte offset of the first channel's value
    int second;     // byte offset of the second channel's value
    int needed;     // bytes of the frame that the decoding reads
};

frame_layout layout_of(const wave_format& f)
{
    frame_layout l{};
    l.wide = f.bits_per_sample > 8;
    l.stereo = f.channels != 1;
    int container = f.channels > 0 ? f.block_align / f.channels : 0;
    if (!l.wide) {
        l.first = 0;
        l.second = 1;
    } else if (f.bits_per_sample > 16 && container >= 2) {
        // Wider samples: the two most significant bytes of each container.
        l.first = container - 2;
        l.second = 2 * container - 2;
    } else {
        l.first = 0;
        l.second = 2;
    }
    int width = l.wide ? 2 : 1;
    l.needed = (l.stereo ? l.second : l.first) + width;
    return l;
}

// Whether a word in memory holds its least significant byte first: the
// fast paths that load whole words need it.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool little_endian_host = true;
#else
constexpr bool little_endian_host = false;
#endif

// A little-endian 16-bit field, the form of samples in the file and of the
// values the decoders hand to the lookups.
inline std::uint16_t load_le16(const unsigned char* p)
{
    if (little_endian_host) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline void store_le16(unsigned char* p, std::int32_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    if (little_endian_host) {
        std::memcpy(p, &u, 2);
    } else {
        p[0] = static_cast<unsigned char>(u);
        p[1] = static_cast<unsigned char>(u >> 8);
    }
}

inline std::int32_t word_value(const unsigned char* p)
{
    return static_cast<std::int16_t>(load_le16(p));
}

// The value of a frame that holds every byte the layout reads.
inline std::int32_t frame_value(const unsigned char* frame, const frame_layout& l)
{
    auto value = [&](int offset) {
        return l.wide ? word_value(frame + offset) : byte_value(frame[offset]);
    };
    std::int32_t v = value(l.first);
    if (l.stereo)
        v = (v + value(l.second)) / 2;
    return v;
}

// The loops over whole blocks are also built for AVX2, taken at run time
// where the processor has it: twice the vector width.
#if defined(KESTREL_X86)
#define vector_clones __attribute__((target_clones("avx2", "default")))
#else
#define vector_clones
#endif
// Clang builds no clones of a template: those stay at the base width there.
#if defined(KESTREL_X86) && !defined(__clang__)
#define template_clones vector_clones
#else
#define template_clones
#endif

// Frames handled per pass of the frame loop.
constexpr std::size_t block_frames = 4096;

// The largest magnitude of the values from lo to hi (lo <= 0 <= hi).
inline std::int32_t peak_of(std::int32_t lo, std::int32_t hi)
{
    return -lo > hi ? -lo : hi;
}

// ---- Peaks of the layouts that need no decoding: a min and max pass.

// 16-bit mono: the words themselves.
vector_clones std::int32_t peak_of_words(const unsigned char* p, std::size_t n)
{
    std::int16_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::int16_t>(load_le16(p + 2 * i));
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    return peak_of(lo, hi);
}

// 8-bit mono: (byte - 128) x 256.
vector_clones std::int32_t peak_of_bytes(const unsigned char* p, std::size_t n)
{
    unsigned char lo = 128, hi = 128;
    for (std::size_t i = 0; i < n; ++i) {
        lo = p[i] < lo ? p[i] : lo;
        hi = p[i] > hi ? p[i] : hi;
    }
    return peak_of((lo - 128) * 256, (hi - 128) * 256);
}

// 8-bit stereo: the sums of the two bytes of each frame, as words at sums
// (the index of the frame's code), and the peak of the mixes, (sum - 256)
// x 128.
vector_clones std::int32_t sum_byte_pairs(const unsigned char* p, std::size_t n,
                                          unsigned char* sums)
{
    std::uint16_t lo = 256, hi = 256;
    for (std::size_t i = 0; i < n; ++i) {
        // The frame as one word: a mask and a shift per lane, no shuffles.
        const std::uint16_t w = load_le16(p + 2 * i);
        const auto sum = static_cast<std::uint16_t>((w & 0xFF) + (w >> 8));
        store_le16(sums + 2 * i, sum);
        lo = sum < lo ? sum : lo;
        hi = sum > hi ? sum : hi;
    }
    return peak_of((lo - 256) * 128, (hi - 256) * 128);
}

// ---- Decoders: the values of n frames, stride bytes apart, as
// little-endian 16-bit words at vals; each returns the largest magnitude.

using decoder = std::int32_t (*)(const unsigned char* p, std::size_t stride, const frame_layout& l,
                                 std::size_t n, unsigned char* vals, unsigned char* frame_buffer);

// Frames that hold every byte the layout reads.  A stride given as a
// template argument lets the compiler vectorise the loop.
template <int fixed_stride>
template_clones std::int32_t decode_block(const unsigned char* p, std::size_t runtime_stride,
                                        const frame_layout& l, std::size_t n, unsigned char* vals,
                                        unsigned char*)
{
    const std::size_t stride = fixed_stride ? fixed_stride : runtime_stride;
    std::int16_t lo = 0, hi = 0;  // min and max: both vectorise in 16 bits
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::int16_t>(frame_value(p + i * stride, l));
        store_le16(vals + 2 * i, v);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    return peak_of(lo, hi);
}

// Layouts fixed in full, for the compiler to see every offset.
template <bool wide, bool stereo, int stride, int first, int second>
template_clones std::int32_t decode_fixed(const unsigned char* p, std::size_t, const frame_layout&,
                                        std::size_t n, unsigned char* vals, unsigned char*)
{
    std::int16_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* f = p + i * stride;
        std::int32_t x = wide ? word_value(f + first) : byte_value(f[first]);
        if (stereo) {
            std::int32_t y = wide ? word_value(f + second) : byte_value(f[second]);
            x = (x + y) / 2;
        }
        const auto v = static_cast<std::int16_t>(x);
        store_le16(vals + 2 * i, v);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    return peak_of(lo, hi);
}

// 16-bit stereo, the commonest layout, on a little-endian host: each frame
// loaded as one 32-bit word and split by shifts, which vectorises into far
// fewer shuffles than two interleaved 16-bit loads.
vector_clones std::int32_t decode_stereo16(const unsigned char* p, std::size_t, const frame_layout&,
                                           std::size_t n, unsigned char* vals, unsigned char*)
{
    std::int16_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t w;
        std::memcpy(&w, p + 4 * i, 4);
        std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(w) << 16) >> 16;
        std::int32_t y = w >> 16;
        std::int32_t sum = x + y;
        const auto v = static_cast<std::int16_t>((sum - (sum >> 31)) >> 1);  // halved toward zero
        std::memcpy(vals + 2 * i, &v, 2);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    return peak_of(lo, hi);
}

// Frames shorter than what the layout reads: the bytes a frame does not
// fill count as zero.
std::int32_t decode_padded(const unsigned char* p, std::size_t stride, const frame_layout& l,
                           std::size_t n, unsigned char* vals, unsigned char* frame_buffer)
{
    std::int32_t peak = 0;
    std::memset(frame_buffer, 0, 16);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(frame_buffer, p + i * stride, stride);
        const std::int32_t v = frame_value(frame_buffer, l);
        store_le16(vals + 2 * i, v);
        peak = std::max(peak, v < 0 ? -v : v);
    }
    return peak;
}

#if defined(KESTREL_X86)
// The peak of sixteen lanes of minima and maxima.
__attribute__((target("avx2"))) std::int32_t peak_of_lanes(__m256i lo, __m256i hi)
{
    alignas(32) std::int16_t l[16], h[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), hi);
    std::int32_t peak = 0;
    for (int k = 0; k < 16; ++k)
        peak = std::max(peak, peak_of(l[k], h[k]));
    return peak;
}

// The sums of eight 24-bit stereo frames at f, halved toward zero, in the
// order 0 1 4 5 | 2 3 6 7.
__attribute__((target("avx2"), always_inline)) inline __m256i stereo24_means(const unsigned char* f)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i tops = _mm256_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1,
                                          1, 2, 4, 5, 7, 8, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    // Frames 0-1 and 2-3 in the low and high halves, 4-5 and 6-7 too.
    __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(f + 12),
                                    reinterpret_cast<const __m128i*>(f));
    __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(f + 36),
                                    reinterpret_cast<const __m128i*>(f + 24));
    a = _mm256_madd_epi16(_mm256_shuffle_epi8(a, tops), ones);
    b = _mm256_madd_epi16(_mm256_shuffle_epi8(b, tops), ones);
    __m256i s = _mm256_unpacklo_epi64(a, b);
    return _mm256_srai_epi32(_mm256_sub_epi32(s, _mm256_srai_epi32(s, 31)), 1);
}

// 24-bit stereo with AVX2, sixteen frames a pass: each 128-bit half of a
// register holds two frames, whose top two bytes a byte shuffle sets side
// by side for a multiply-add to sum; the sums are halved toward zero and
// packed back to words in frame order.
__attribute__((target("avx2"))) std::int32_t decode_stereo24_avx2(const unsigned char* p,
                                                                  std::size_t,
                                                                  const frame_layout& l,
                                                                  std::size_t n,
                                                                  unsigned char* vals,
                                                                  unsigned char* frame_buffer)
{
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i lo = _mm256_setzero_si256(), hi = lo;
    std::size_t i = 0;
    // The last load of a pass reads 16 bytes from frame 14: 4 past the
    // frames, so stop a pass early.
    for (; i + 17 <= n; i += 16) {
        __m256i x = stereo24_means(p + 6 * i), y = stereo24_means(p + 6 * i + 48);
        __m256i v = _mm256_permutevar8x32_epi32(_mm256_packs_epi32(x, y), order);
        lo = _mm256_min_epi16(lo, v);
        hi = _mm256_max_epi16(hi, v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(vals + 2 * i), v);
    }
    const std::int32_t peak = peak_of_lanes(lo, hi);
    const std::int32_t rest = decode_fixed<true, true, 6, 1, 4>(p + 6 * i, 6, l, n - i, vals + 2 * i,
                                                                frame_buffer);
    return std::max(peak, rest);
}
#endif

// ---- Lookups.

// The codes of n little-endian 16-bit indices at words, from a table that
// holds a code at every index given.
using look_up_fn = void (*)(const unsigned char* table, const unsigned char* words, std::size_t n,
                            unsigned char* out);

void look_up_portable(const unsigned char* table, const unsigned char* words, std::size_t n,
                      unsigned char* out)
{
    std::size_t i = 0;
    // Eight codes gathered into one word and stored at once: the table loads
    // are then the only work per value.
    for (; little_endian_host && i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        for (int k = 0; k < 8; ++k)
            word |= std::uint64_t{table[load_le16(words + 2 * (i + k))]} << (8 * k);
        std::memcpy(out + i, &word, 8);
    }
    for (; i < n; ++i)
        out[i] = table[load_le16(words + 2 * i)];
}

#if defined(KESTREL_X86)
// The codes of four little-endian indices in w, into lanes k to k + 3.
template <int k>
__attribute__((target("sse4.1"), always_inline)) inline __m128i insert_four(__m128i x,
                                                                          const unsigned char* table,
                                                                          std::uint64_t w)
{
    x = _mm_insert_epi8(x, table[w & 0xFFFF], k);
    x = _mm_insert_epi8(x, table[(w >> 16) & 0xFFFF], k + 1);
    x = _mm_insert_epi8(x, table[(w >> 32) & 0xFFFF], k + 2);
    return _mm_insert_epi8(x, table[w >> 48], k + 3);
}

// Sixteen codes inserted into a vector register straight from the table,
// for sixteen little-endian indices at words, read four to a load.
__attribute__((target("sse4.1"))) inline __m128i sixteen_codes(const unsigned char* table,
                                                              const unsigned char* words)
{
    auto load64 = [](const unsigned char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    __m128i x = _mm_setzero_si128();
    x = insert_four<0>(x, table, load64(words));
    x = insert_four<4>(x, table, load64(words + 8));
    x = insert_four<8>(x, table, load64(words + 16));
    return insert_four<12>(x, table, load64(words + 24));
}

// Sixteen codes at a time, stored at once: about a third less time than
// the portable loop on the processors measured.
__attribute__((target("sse4.1"))) void look_up_sse41(const unsigned char* table,
                                                     const unsigned char* words, std::size_t n,
                                                     unsigned char* out)
{
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sixteen_codes(table, words + 2 * i));
    look_up_portable(table, words + 2 * i, n - i, out + i);
}

// 16-bit stereo with AVX2: sixteen frames summed in pairs by one
// multiply-add, halved toward zero and packed back to words; half the time
// of the compiler's own vectorisation of the loop below.
__attribute__((target("avx2"))) std::int32_t decode_stereo16_avx2(const unsigned char* p,
                                                                  std::size_t,
                                                                  const frame_layout&,
                                                                  std::size_t n,
                                                                  unsigned char* vals,
                                                                  unsigned char*)
{
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i lo = _mm256_setzero_si256(), hi = lo;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * i + 32));
        __m256i sa = _mm256_madd_epi16(a, ones), sb = _mm256_madd_epi16(b, ones);
        sa = _mm256_srai_epi32(_mm256_sub_epi32(sa, _mm256_srai_epi32(sa, 31)), 1);
        sb = _mm256_srai_epi32(_mm256_sub_epi32(sb, _mm256_srai_epi32(sb, 31)), 1);
        __m256i v = _mm256_permute4x64_epi64(_mm256_packs_epi32(sa, sb), 0xD8);
        lo = _mm256_min_epi16(lo, v);
        hi = _mm256_max_epi16(hi, v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(vals + 2 * i), v);
    }
    std::int32_t peak = peak_of_lanes(lo, hi);
    // The last frames of the block, one at a time.
    for (; i < n; ++i) {
        const std::int32_t v = (word_value(p + 4 * i) + word_value(p + 4 * i + 2)) / 2;
        store_le16(vals + 2 * i, v);
        peak = std::max(peak, v < 0 ? -v : v);
    }
    return peak;
}
#endif

look_up_fn pick_look_up()
{
#if defined(KESTREL_X86)
    if (__builtin_cpu_supports("sse4.1"))
        return look_up_sse41;
#endif
    return look_up_portable;
}

// The codes of n 8-bit mono samples, two to a lookup.
void look_up_byte_pairs(const code_table& table, const unsigned char* p, std::size_t n,
                        unsigned char* out)
{
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2)
        std::memcpy(out + i, table.mono8_pairs[load_le16(p + i)], 2);
    if (i < n)
        out[i] = table.mono8[p[i]];
}

// ---- Averaging: groups of `factor` frames, each coded as its mean.

struct groups {
    std::int32_t factor;  // frames to a group, at least 2
    double inverse;       // 1 / factor, for a division checked afterwards
    std::int64_t sum;     // of the open group; 64 bits: no group overflows it
    std::int32_t count;   // frames in the open group
};

// sum / factor, truncated toward zero.  The product with the inverse is
// within one of it (|sum| < 2^47); the remainder puts it right.
inline std::int32_t mean(std::int64_t sum, const groups& g)
{
    auto q = static_cast<std::int64_t>(static_cast<double>(sum) * g.inverse);
    const std::int64_t r = sum - q * g.factor;
    if (sum >= 0)
        q += (r >= g.factor) - (r < 0);
    else
        q += (r > 0) - (r <= -g.factor);
    return static_cast<std::int32_t>(q);
}

// Whole groups of a fixed size: the compiler vectorises the sums and the
// division by a constant.
template <int factor>
template_clones std::size_t fixed_means(const unsigned char* vals, std::size_t groups_n,
                                      unsigned char* means)
{
    for (std::size_t j = 0; j < groups_n; ++j) {
        std::int32_t s = 0;
        for (int k = 0; k < factor; ++k)
            s += static_cast<std::int16_t>(load_le16(vals + 2 * (j * factor + k)));
        store_le16(means + 2 * j, s / factor);
    }
    return groups_n;
}

#if defined(KESTREL_X86)
// Means of pairs and of fours with AVX2: sixteen values summed in pairs by
// one multiply-add (and the pairs once more for fours), divided toward zero
// and packed back to words.
template <int factor>
__attribute__((target("avx2"))) std::size_t fixed_means_avx2(const unsigned char* vals,
                                                             std::size_t groups_n,
                                                             unsigned char* means)
{
    static_assert(factor == 2 || factor == 4, "pairs or fours");
    constexpr int per = 16 / factor;  // means from sixteen values
    const __m256i ones = _mm256_set1_epi16(1);
    std::size_t j = 0;
    for (; j + 2 * per <= groups_n; j += 2 * per) {  // 32 values a pass
        const unsigned char* v = vals + 2 * j * factor;
        __m256i a = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)), ones);
        __m256i b = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 32)), ones);
        if (factor == 4) {  // pairs of pairs, then back in order
            a = _mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), 0xD8);
            const __m256i bias = _mm256_and_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(3));
            a = _mm256_srai_epi32(_mm256_add_epi32(a, bias), 2);
            const __m128i m = _mm_packs_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(means + 2 * j), m);
        } else {
            a = _mm256_srai_epi32(_mm256_sub_epi32(a, _mm256_srai_epi32(a, 31)), 1);
            b = _mm256_srai_epi32(_mm256_sub_epi32(b, _mm256_srai_epi32(b, 31)), 1);
            const __m256i m = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(means + 2 * j), m);
        }
    }
    return j + fixed_means<factor>(vals + 2 * j * factor, groups_n - j, means + 2 * j);
}
#endif

vector_clones std::int64_t sum_of(const unsigned char* vals, std::size_t n)
{
    std::int64_t s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<std::int16_t>(load_le16(vals + 2 * i));
    return s;
}

// Adds n values to the groups and writes the mean of each group completed,
// as little-endian 16-bit words at means; returns how many.
std::size_t average(const unsigned char* vals, std::size_t n, groups& g, unsigned char* means)
{
    std::size_t i = 0, made = 0;
    const auto f = static_cast<std::size_t>(g.factor);
    if (g.count > 0) {  // the group left open by the block before
        const std::size_t take = std::min(f - static_cast<std::size_t>(g.count), n);
        g.sum += sum_of(vals, take);
        g.count += static_cast<std::int32_t>(take);
        i = take;
        if (g.count == g.factor) {
            store_le16(means, mean(g.sum, g));
            made = 1;
            g.sum = 0;
            g.count = 0;
        }
    }
    const std::size_t whole = (n - i) / f;
#if defined(KESTREL_X86)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && g.factor == 2)
        made += fixed_means_avx2<2>(vals + 2 * i, whole, means + 2 * made);
    else if (avx2 && g.factor == 4)
        made += fixed_means_avx2<4>(vals + 2 * i, whole, means + 2 * made);
    else
#endif
    if (g.factor == 2)
        made += fixed_means<2>(vals + 2 * i, whole, means + 2 * made);
    else if (g.factor == 3)
        made += fixed_means<3>(vals + 2 * i, whole, means + 2 * made);
    else if (g.factor == 4)
        made += fixed_means<4>(vals + 2 * i, whole, means + 2 * made);
    else
        for (std::size_t j = 0; j < whole; ++j)
            store_le16(means + 2 * made++, mean(sum_of(vals + 2 * (i + j * f), f), g));
    i += whole * f;
    if (i < n) {  // a group to finish in the next block
        g.sum = sum_of(vals + 2 * i, n - i);
        g.count = static_cast<std::int32_t>(n - i);
    }
    return made;
}

// ---- The path of each layout.

// How a layout's frames become codes: decode gives the values (for
// averaging, and for layouts without a direct path); direct, where a layout
// has one, codes the frames of a block from their bytes, at a factor of 1,
// with room for 2 bytes a frame at scratch, and returns their peak.
struct conversion_path {
    decoder decode;
    std::int32_t (*direct)(const unsigned char* p, std::size_t n, const code_table& table,
                           look_up_fn look_up, unsigned char* scratch, unsigned char* out);
    bool byte_tables;  // direct uses the 8-bit tables
};

// 16-bit mono: each word is its own index.
std::int32_t direct_mono16(const unsigned char* p, std::size_t n, const code_table& table,
                           look_up_fn look_up, unsigned char*, unsigned char* out)
{
    look_up(table.codes, p, n, out);
    return peak_of_words(p, n);
}

// 8-bit stereo: the sum of a frame's two bytes indexes the code of their mix.
std::int32_t direct_stereo8(const unsigned char* p, std::size_t n, const code_table& table,
                            look_up_fn look_up, unsigned char* scratch, unsigned char* out)
{
    const std::int32_t peak = sum_byte_pairs(p, n, scratch);
    look_up(table.stereo8, scratch, n, out);
    return peak;
}

// 8-bit mono: two samples at a time index their two codes.
std::int32_t direct_mono8(const unsigned char* p, std::size_t n, const code_table& table,
                          look_up_fn, unsigned char*, unsigned char* out)
{
    look_up_byte_pairs(table, p, n, out);
    return peak_of_bytes(p, n);
}

// The one place that picks how a layout is converted.
conversion_path pick_path(const frame_layout& l, int block_align)
{
    if (l.needed > block_align)
        return {decode_padded, nullptr, false};
    const bool plain = l.first == 0;  // samples at the start of their containers
    if (!l.wide && !l.stereo && block_align == 1)
        return {decode_fixed<false, false, 1, 0, 0>, direct_mono8, true};
    if (!l.wide && l.stereo && block_align == 2)
        return {decode_fixed<false, true, 2, 0, 1>, direct_stereo8, true};
    if (l.wide && !l.stereo && block_align == 2 && plain)
        return {decode_fixed<true, false, 2, 0, 0>, little_endian_host ? direct_mono16 : nullptr, false};
    if (l.wide && l.stereo && block_align == 4 && plain) {
#if defined(KESTREL_X86)
        if (__builtin_cpu_supports("avx2"))
            return {decode_stereo16_avx2, nullptr, false};
#endif
        return {little_endian_host ? decode_stereo16 : decode_fixed<true, true, 4, 0, 2>, nullptr, false};
    }
    // 24- and 32-bit stereo: the top two bytes of each sample.
    if (l.wide && l.stereo && block_align == 6 && l.first == 1 && l.second == 4) {
#if defined(KESTREL_X86)
        if (__builtin_cpu_supports("avx2"))
            return {decode_stereo24_avx2, nullptr, false};
#endif
        return {decode_fixed<true, true, 6, 1, 4>, nullptr, false};
    }
    if (l.wide && l.stereo && block_align == 8 && l.first == 2 && l.second == 6)
        return {decode_fixed<true, true, 8, 2, 6>, nullptr, false};
    return {decode_block<0>, nullptr, false};
}

void report_write_error()
{
    std::printf("Unable to write output file\n");
}

}  // namespace

std::int32_t decode_frame(const unsigned char* frame, const wave_format& format)
{
    return frame_value(frame, layout_of(format));
}

chunk_result convert_data_chunk(reader& in, std::int32_t size, const wave_format& format,
                                const run_settings& settings, unsigned char* frame_buffer,
                                code_table& table, writer& out)
{
    const int block_align = format.block_align;
    const std::int32_t step = block_align < 1 ? 1 : block_align;

    std::int32_t factor = 1;
    if (settings.size_given && settings.output_size > 0)
        factor = size / step / format.channels / settings.output_size;
    if (factor < 1)
        factor = 1;

    // Every frame is read whole, so a size that is not a multiple of the
    // block align gets one last frame reaching past it.
    const std::int64_t frames = size > 0 ? (std::int64_t{size} + step - 1) / step : 0;

    // A block align of 0 leaves no frame that can be read: it fails at once.
    if (frames > 0 && block_align <= 0) {
        std::printf("Unexpected end of data\n");
        return {false, 0};
    }

    prepare_code_table(table, settings.use_u255law, settings.peak_level, settings.invert < 0);
    const frame_layout layout = layout_of(format);
    const conversion_path path = pick_path(layout, block_align);
    const bool direct = factor == 1 && path.direct;
    if (direct && path.byte_tables)
        prepare_byte_tables(table);
    const look_up_fn look_up = pick_look_up();

    alignas(16) unsigned char vals[2 * block_frames];   // values of a block
    alignas(16) unsigned char means[2 * block_frames];  // means of its groups
    groups g{factor, 1.0 / factor, 0, 0};
    std::int32_t peak = 0;
    std::int64_t done = 0;  // frames read
    const std::size_t frame_bytes = static_cast<std::size_t>(step);

    while (done < frames) {
        std::size_t avail = fill(in, frame_bytes);
        if (avail < frame_bytes) {
            read_bytes(in, frame_buffer, frame_bytes);  // runs short: sets eof
            std::printf("Unexpected end of data\n");
            return {false, 0};
        }
        std::size_t n = avail / frame_bytes;
        if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(frames - done))
            n = static_cast<std::size_t>(frames - done);
        if (n > block_frames)
            n = block_frames;

        const unsigned char* p = in.buf + in.pos;
        std::int32_t block_peak;
        const unsigned char* coded = vals;  // the words to look up, and how many
        std::size_t count = n;
        if (direct) {
            unsigned char* o = room(out, n);
            if (!o) {
                report_write_error();
                return {false, 0};
            }
            block_peak = path.direct(p, n, table, look_up, vals, o);
            out.len += n;
            count = 0;
        } else {
            block_peak = path.decode(p, frame_bytes, layout, n, vals, frame_buffer);
            if (factor > 1) {
                count = average(vals, n, g, means);
                coded = means;
            }
        }
        if (count > 0) {
            unsigned char* o = room(out, count);
            if (!o) {
                report_write_error();
                return {false, 0};
            }
            look_up(table.codes, coded, count, o);
            out.len += count;
        }
        in.pos += n * frame_bytes;
        done += static_cast<std::int64_t>(n);
        peak = std::max(peak, block_peak);
    }

    std::printf("Peak audio value = %ld\n", static_cast<long>(peak));
    std::int64_t headroom =
        (std::int64_t{settings.peak_level} - peak) * 100 / settings.peak_level;
    std::printf("Unused audio headroom = %2d%%\n", static_cast<int>(headroom));
    if (!settings.use_u255law)
        std::printf("Output format: Linear offset\n");

    std::int64_t remaining = size > 0 ? size - done * step : size;
    return {true, static_cast<std::int32_t>(remaining)};
}
