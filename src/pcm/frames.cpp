// The portable kernels, frame layouts and the averaging of groups.
#include "pcm/frames.h"

#include <algorithm>
#include <cstring>

namespace {

#define KERNEL_TARGET
#define KERNEL_NS base
#include "pcm/frames_loops.h"
#undef KERNEL_TARGET
#undef KERNEL_NS

void look_up_portable(const unsigned char* table, const unsigned char* words, std::size_t n,
                      unsigned char* out)
{
    std::size_t i = 0;
    // Eight codes gathered into one word and stored at once: the table loads
    // are then the only work per value.
    for (; little_endian_host && i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        // Byte k holds the code of value i + k, so a little-endian store puts the codes in order.
        // A big-endian host leaves the whole block to the loop below.
        for (int k = 0; k < 8; ++k)
            word |= std::uint64_t{table[load_le16(words + 2 * (i + k))]} << (8 * k);
        std::memcpy(out + i, &word, 8);
    }
    for (; i < n; ++i)
        out[i] = table[load_le16(words + 2 * i)];
}

// sum / factor, truncated toward zero.  The product with the inverse is
// within one of it (|sum| < 2^47); the remainder puts it right.
inline std::int32_t mean(std::int64_t sum, const groups& g)
{
    // The remainder must have the sum's sign, or be zero, and be smaller than the factor. For a
    // sum of -7 and a factor of 2, -3.5 truncates to -3 and r is -1, so q stays; had q come out as
    // -4, r would be 1 and q would be raised to -3.
    auto q = static_cast<std::int64_t>(static_cast<double>(sum) * g.inverse);
    const std::int64_t r = sum - q * g.factor;
    if (sum >= 0)
        q += (r >= g.factor) - (r < 0);
    else
        q += (r > 0) - (r <= -g.factor);
    return static_cast<std::int32_t>(q);
}

}  // namespace

const kernels portable_kernels = [] {
    kernels k{};
    k.look_up = look_up_portable;
    k.peak_of_words = base::peak_of_words;
    k.peak_of_bytes = base::peak_of_bytes;
    k.sum_byte_pairs = base::sum_byte_pairs;
    k.mono8 = base::mono8;
    k.stereo8 = base::stereo8;
    k.mono16 = base::mono16;
    k.stereo16 = little_endian_host ? base::decode_stereo16 : base::stereo16_words;
    k.stereo24 = base::stereo24;
    k.stereo32 = base::stereo32;
    k.stereo24_in_32 = base::stereo24_in_32;
    k.any = base::decode_block;
    k.means2 = base::fixed_means<2>;
    k.means3 = base::fixed_means<3>;
    k.means4 = base::fixed_means<4>;
    k.sum_of = base::sum_of;
    return k;
}();

frame_layout layout_of(const wave_format& f)
{
    frame_layout l{};
    l.wide = f.bits_per_sample > 8;
    l.stereo = f.channels != 1;
    // Without channels the container is 0, which avoids the division and leaves wide samples at
    // the fixed offsets 0 and 2.
    int container = f.channels > 0 ? f.block_align / f.channels : 0;
    if (!l.wide) {
        l.first = 0;
        l.second = 1;
    } else if (f.bits_per_sample > 16 && container >= 2) {
        // Wider samples: the two most significant bytes of the sample's own
        // bytes, which sit low in a larger container (24 bits in 4 bytes).
        const int bytes = (f.bits_per_sample + 7) / 8;
        // 24-bit stereo in frames of 8 bytes has containers of 4 and samples of 3, so top is 1 and
        // the reads start at bytes 1 and 5. The smaller of the two sizes keeps a read inside its
        // container.
        const int top = std::min(bytes, container) - 2;
        l.first = top;
        l.second = container + top;
    } else {
        l.first = 0;
        l.second = 2;
    }
    int width = l.wide ? 2 : 1;
    // The end of the last sample read: 2 + 2 = 4 for 16-bit stereo. pick_path sends a frame
    // shorter than this to decode_padded.
    l.needed = (l.stereo ? l.second : l.first) + width;
    return l;
}

std::int32_t decode_frame(const unsigned char* frame, const wave_format& format)
{
    const frame_layout l = layout_of(format);
    unsigned char padded[16];
    std::memset(padded, missing_byte(l), sizeof padded);
    // The clamp keeps the copy within the buffer; bytes the frame lacks keep the padding value.
    std::memcpy(padded, frame, static_cast<std::size_t>(std::clamp<int>(format.block_align, 0, 16)));
    return frame_value(padded, l);
}

std::int32_t decode_padded(const unsigned char* p, std::size_t stride, const frame_layout& l,
                           std::size_t n, unsigned char* vals, unsigned char* frame_buffer)
{
    std::int32_t peak = 0;
    // Filled once for all frames: each copy overwrites the same first stride bytes, and the
    // padding after them stays. stride must not exceed the 16 bytes set here.
    std::memset(frame_buffer, missing_byte(l), 16);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(frame_buffer, p + i * stride, stride);
        const std::int32_t v = frame_value(frame_buffer, l);
        store_le16(vals + 2 * i, v);
        peak = std::max(peak, v < 0 ? -v : v);
    }
    return peak;
}

// Needs the 8-bit tables prepared first, as convert_data_chunk does. The first byte of a pair is
// the low half of the index, so an entry holds that byte's code first; an odd last sample goes
// through the single table.
void look_up_byte_pairs(const code_table& table, const unsigned char* p, std::size_t n,
                        unsigned char* out)
{
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2)
        std::memcpy(out + i, table.mono8_pairs[load_le16(p + i)], 2);
    if (i < n)
        out[i] = table.mono8[p[i]];
}

cpu_level best_cpu_level()
{
    if (x86_has(cpu_level::avx2))
        return cpu_level::avx2;
    if (x86_has(cpu_level::sse41))
        return cpu_level::sse41;
    return cpu_level::portable;
}

// The match is exact, case included; level is left alone when nothing matches.
bool parse_cpu_level(const char* text, cpu_level& level)
{
    for (cpu_level l : {cpu_level::portable, cpu_level::sse41, cpu_level::avx2})
        if (std::strcmp(text, cpu_level_name(l)) == 0) {
            level = l;
            return true;
        }
    return false;
}

const char* cpu_level_name(cpu_level level)
{
    switch (level) {
    case cpu_level::sse41: return "sse41";
    case cpu_level::avx2: return "avx2";
    case cpu_level::portable: break;
    }
    return "portable";
}

const kernels& kernels_for(cpu_level level)
{
    // A level for which x86_kernels returns null falls back to the portable set.
    const kernels* k = level == cpu_level::portable ? nullptr : x86_kernels(level);
    return k ? *k : portable_kernels;
}

// An unfinished group is carried between calls in g.sum and g.count, so block ends do not affect
// the means. With a factor of 3 and blocks of 4 values, the first call makes one mean and leaves 1
// value open; the second takes 2 to close that group and leaves 2 open. A group still open after
// the last block is never written.
std::size_t average(const unsigned char* vals, std::size_t n, groups& g, unsigned char* means,
                    const kernels& k)
{
    std::size_t i = 0, made = 0;
    const auto f = static_cast<std::size_t>(g.factor);
    if (g.count > 0) {  // the group left open by the block before
        // A block too short to close the group is taken whole: i reaches n, and the steps below
        // find nothing to do.
        const std::size_t take = std::min(f - static_cast<std::size_t>(g.count), n);
        g.sum += k.sum_of(vals, take);
        g.count += static_cast<std::int64_t>(take);
        i = take;
        if (g.count == g.factor) {
            store_le16(means, mean(g.sum, g));
            made = 1;
            g.sum = 0;
            g.count = 0;
        }
    }
    const std::size_t whole = (n - i) / f;
    if (g.factor == 2)
        made += k.means2(vals + 2 * i, whole, means + 2 * made);
    else if (g.factor == 3)
        made += k.means3(vals + 2 * i, whole, means + 2 * made);
    else if (g.factor == 4)
        made += k.means4(vals + 2 * i, whole, means + 2 * made);
    else
        for (std::size_t j = 0; j < whole; ++j)
            store_le16(means + 2 * made++, mean(k.sum_of(vals + 2 * (i + j * f), f), g));
    i += whole * f;
    if (i < n) {  // a group to finish in the next block
        // Assigned, not added: values are left over here only if no group was open or it was
        // closed above.
        g.sum = k.sum_of(vals + 2 * i, n - i);
        g.count = static_cast<std::int64_t>(n - i);
    }
    return made;
}
