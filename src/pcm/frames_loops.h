// The loops of the portable kernels, written once and built twice: by
// frames.cpp for the base processor, and by frames_x86.cpp for AVX2, where
// the compiler vectorises them twice as wide.  Each build defines
// KERNEL_TARGET (a target attribute, or nothing) and KERNEL_NS (the
// namespace that keeps the two builds apart) before including it.
//
// No include guard: it is meant to be included once per build.

namespace KERNEL_NS {

// ---- Peaks of the layouts that need no decoding: a min and max pass.

// 16-bit mono: the words themselves.
KERNEL_TARGET std::int32_t peak_of_words(const unsigned char* p, std::size_t n)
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
KERNEL_TARGET std::int32_t peak_of_bytes(const unsigned char* p, std::size_t n)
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
KERNEL_TARGET std::int32_t sum_byte_pairs(const unsigned char* p, std::size_t n, unsigned char* sums)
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

// ---- Decoders (see frames.h).

// Frames that hold every byte the layout reads, at any stride.
KERNEL_TARGET std::int32_t decode_block(const unsigned char* p, std::size_t stride,
                                        const frame_layout& l, std::size_t n, unsigned char* vals,
                                        unsigned char*)
{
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
KERNEL_TARGET std::int32_t decode_fixed(const unsigned char* p, std::size_t, const frame_layout&,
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
// fewer shuffles than two interleaved 16-bit loads.  (The AVX2 set has a
// faster one of its own.)
[[maybe_unused]] KERNEL_TARGET std::int32_t decode_stereo16(const unsigned char* p, std::size_t, const frame_layout&,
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

// ---- Averaging (see frames.h).

// Whole groups of a fixed size: the compiler vectorises the sums and the
// division by a constant.
template <int factor>
KERNEL_TARGET std::size_t fixed_means(const unsigned char* vals, std::size_t groups_n,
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

KERNEL_TARGET std::int64_t sum_of(const unsigned char* vals, std::size_t n)
{
    std::int64_t s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<std::int16_t>(load_le16(vals + 2 * i));
    return s;
}

// The kernels of this build, for frames.cpp or frames_x86.cpp to put
// into a set with those of their own.
constexpr decoder mono8 = decode_fixed<false, false, 1, 0, 0>;
constexpr decoder stereo8 = decode_fixed<false, true, 2, 0, 1>;
constexpr decoder mono16 = decode_fixed<true, false, 2, 0, 0>;
// 16-bit stereo read as words, for a big-endian host.
constexpr decoder stereo16_words = decode_fixed<true, true, 4, 0, 2>;
// 24- and 32-bit stereo: the top two bytes of each sample.
constexpr decoder stereo24 = decode_fixed<true, true, 6, 1, 4>;
constexpr decoder stereo32 = decode_fixed<true, true, 8, 2, 6>;
// 24 bits low in 4-byte containers (arecord's S24_LE).
constexpr decoder stereo24_in_32 = decode_fixed<true, true, 8, 1, 5>;

}  // namespace KERNEL_NS
