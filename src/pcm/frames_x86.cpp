// Every kernel for x86 processors beyond the base: the portable loops built
// for AVX2, and those written with SSE4.1 and AVX2 intrinsics.  Each runs
// only at a level that best_cpu_level found, or that a test asked for and
// the processor has.
#include "pcm/frames.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <algorithm>
#include <cstring>

#include <immintrin.h>

namespace {

#define KERNEL_TARGET __attribute__((target("avx2")))
#define KERNEL_NS wide
#include "pcm/frames_loops.h"
#undef KERNEL_TARGET
#undef KERNEL_NS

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
    const std::int32_t rest = wide::stereo24(p + 6 * i, 6, l, n - i, vals + 2 * i, frame_buffer);
    return std::max(peak, rest);
}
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
    portable_kernels.look_up(table, words + 2 * i, n - i, out + i);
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
        // packs interleaves the two halves' 64-bit quarters (a0 b0 a1 b1):
        // 0xD8 puts them back in frame order (a0 a1 b0 b1).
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
            // hadd works within each 128-bit half; 0xD8 swaps the middle
            // quarters so that the sums come in group order.
            a = _mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), 0xD8);
            const __m256i bias = _mm256_and_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(3));
            a = _mm256_srai_epi32(_mm256_add_epi32(a, bias), 2);
            const __m128i m = _mm_packs_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(means + 2 * j), m);
        } else {
            a = _mm256_srai_epi32(_mm256_sub_epi32(a, _mm256_srai_epi32(a, 31)), 1);
            b = _mm256_srai_epi32(_mm256_sub_epi32(b, _mm256_srai_epi32(b, 31)), 1);
            // packs interleaves the halves' quarters; 0xD8 restores the order.
            const __m256i m = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(means + 2 * j), m);
        }
    }
    return j + wide::fixed_means<factor>(vals + 2 * j * factor, groups_n - j, means + 2 * j);
}
const kernels sse41_kernels = [] {
    kernels k = portable_kernels;
    k.look_up = look_up_sse41;
    return k;
}();

const kernels avx2_kernels = [] {
    kernels k{};
    k.look_up = look_up_sse41;
    k.peak_of_words = wide::peak_of_words;
    k.peak_of_bytes = wide::peak_of_bytes;
    k.sum_byte_pairs = wide::sum_byte_pairs;
    k.mono8 = wide::mono8;
    k.stereo8 = wide::stereo8;
    k.mono16 = wide::mono16;
    k.stereo16 = decode_stereo16_avx2;
    k.stereo24 = decode_stereo24_avx2;
    k.stereo32 = wide::stereo32;
    k.stereo24_in_32 = wide::stereo24_in_32;
    k.any = wide::decode_block;
    k.means2 = fixed_means_avx2<2>;
    k.means3 = wide::fixed_means<3>;
    k.means4 = fixed_means_avx2<4>;
    k.sum_of = wide::sum_of;
    return k;
}();

}  // namespace

bool x86_has(cpu_level level)
{
    switch (level) {
    case cpu_level::avx2: return __builtin_cpu_supports("avx2");
    case cpu_level::sse41: return __builtin_cpu_supports("sse4.1");
    case cpu_level::portable: break;
    }
    return true;
}

const kernels* x86_kernels(cpu_level level)
{
    if (!x86_has(level))
        return nullptr;
    return level == cpu_level::avx2 ? &avx2_kernels : level == cpu_level::sse41 ? &sse41_kernels : nullptr;
}

#else

bool x86_has(cpu_level level)
{
    return level == cpu_level::portable;
}

const kernels* x86_kernels(cpu_level)
{
    return nullptr;
}

#endif
