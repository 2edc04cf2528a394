// The frame loop of a data chunk: blocks of frames decoded, averaged and
// coded, or coded straight from their bytes.
#include "pcm/convert.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// ---- Direct paths: codes straight from a block's bytes.

// 16-bit mono: each word is its own index.
std::int32_t direct_mono16(const unsigned char* p, std::size_t n, const code_table& table,
                           const kernels& k, unsigned char*, unsigned char* out)
{
    k.look_up(table.codes, p, n, out);
    return k.peak_of_words(p, n);
}

// 8-bit stereo: the sum of a frame's two bytes indexes the code of their mix.
std::int32_t direct_stereo8(const unsigned char* p, std::size_t n, const code_table& table,
                            const kernels& k, unsigned char* scratch, unsigned char* out)
{
    const std::int32_t peak = k.sum_byte_pairs(p, n, scratch);
    k.look_up(table.stereo8, scratch, n, out);
    return peak;
}

// 8-bit mono: two samples at a time index their two codes.
std::int32_t direct_mono8(const unsigned char* p, std::size_t n, const code_table& table,
                          const kernels& k, unsigned char*, unsigned char* out)
{
    look_up_byte_pairs(table, p, n, out);
    return k.peak_of_bytes(p, n);
}

// ---- The frame loop.

// A data chunk's conversion in progress.
struct chunk_run {
    const kernels& k;
    conversion_path path;
    frame_layout layout;
    bool direct;             // codes straight from the frames' bytes
    bool values;             // the values are written, not their codes
    std::size_t frame_bytes; // one frame, at least 1 byte
    groups g;
    unsigned char* frame_buffer;
    unsigned char* vals;     // values of a block, 2 * max_block_frames bytes
    unsigned char* means;    // means of its groups, as many
};

// Codes n whole frames at p; the peak of their values, or -1 when the
// output has failed.
std::int32_t convert_block(chunk_run& run, const code_table& table, const unsigned char* p,
                           std::size_t n, writer& out)
{
    if (run.direct) {
        unsigned char* o = room(out, n);
        if (!o)
            return -1;
        const std::int32_t peak = run.path.direct(p, n, table, run.k, run.vals, o);
        commit(out, n);
        return peak;
    }
    const std::int32_t peak = run.path.decode(p, run.frame_bytes, run.layout, n, run.vals, run.frame_buffer);
    const unsigned char* words = run.vals;  // the values to look up, and how many
    std::size_t count = n;
    if (run.g.factor > 1) {
        count = average(run.vals, n, run.g, run.means, run.k);
        words = run.means;
    }
    if (run.values && count > 0) {
        if (!write_bytes(out, words, 2 * count))
            return -1;
    } else if (count > 0) {
        unsigned char* o = room(out, count);
        if (!o)
            return -1;
        run.k.look_up(table.codes, words, count, o);
        commit(out, count);
    }
    return peak;
}

}  // namespace

conversion_path pick_path(const frame_layout& l, int block_align, const kernels& k)
{
    if (l.needed > block_align)
        return {decode_padded, nullptr, false};
    const bool plain = l.first == 0;  // samples at the start of their containers
    if (!l.wide && !l.stereo && block_align == 1)
        return {k.mono8, direct_mono8, true};
    if (!l.wide && l.stereo && block_align == 2)
        return {k.stereo8, direct_stereo8, true};
    if (l.wide && !l.stereo && block_align == 2 && plain)
        return {k.mono16, little_endian_host ? direct_mono16 : nullptr, false};
    if (l.wide && l.stereo && block_align == 4 && plain)
        return {k.stereo16, nullptr, false};
    if (l.wide && l.stereo && block_align == 6 && l.first == 1 && l.second == 4)
        return {k.stereo24, nullptr, false};
    if (l.wide && l.stereo && block_align == 8 && l.first == 2 && l.second == 6)
        return {k.stereo32, nullptr, false};
    if (l.wide && l.stereo && block_align == 8 && l.first == 1 && l.second == 5)
        return {k.stereo24_in_32, nullptr, false};
    return {k.any, nullptr, false};
}

namespace {

// The loop of every data chunk: its frames of step bytes (the last one
// reaching past the declared size when that is not a multiple), whole
// frames at most block a pass, handed to take(bytes, n), which returns
// false when the output failed and the loop stops.  How the chunk ended;
// its peak is the caller's.
template <typename Take>
chunk_result frame_blocks(reader& in, const data_chunk& chunk, std::int64_t step, std::size_t block, Take take)
{
    const std::int64_t frames = (std::int64_t{chunk.declared} + step - 1) / step;
    const auto frame = static_cast<std::size_t>(step);
    std::int64_t done = 0;  // frames read
    while (done < frames) {
        const std::size_t avail = fill(in, frame);
        if (avail < frame) {
            unsigned char rest[16];
            read_bytes(in, rest, frame);  // runs short: sets eof
            const auto present = static_cast<std::uint64_t>(done * step) + avail;
            if (in.reason)
                return {chunk_end::read_error, 0, 0, present, in.reason};
            // The end of a stream is its data's end; a partial last frame
            // is dropped.
            return {chunk.streamed ? chunk_end::input_ended : chunk_end::cut_short, 0, 0, present, 0};
        }
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>({avail / frame, static_cast<std::uint64_t>(frames - done), block}));
        if (!take(in.buf + in.pos, n))
            return {chunk_end::write_error, 0, 0, 0, 0};
        advance(in, n * frame);
        done += static_cast<std::int64_t>(n);
    }
    return {chunk_end::whole, 0, std::int64_t{chunk.declared} - done * step, 0, 0};
}

}  // namespace

chunk_result convert_data_chunk(reader& in, const data_chunk& chunk, const wave_format& format,
                                const chunk_coding& coding, code_table& table,
                                unsigned char* frame_buffer, writer& out)
{
    const int block_align = format.block_align;
    const std::int32_t step = block_align < 1 ? 1 : block_align;
    const std::int64_t size = chunk.declared;  // bytes to convert, at most

    // Every frame is read whole, so a size that is not a multiple of the
    // block align gets one last frame reaching past it.
    const std::int64_t frames = (size + step - 1) / step;

    // The walk gives every accepted format a block align of 1 or more; a
    // caller that does not is refused rather than read with frames of 0.
    if (frames > 0 && block_align <= 0)
        return {chunk_end::read_error, 0, 0, 0, EINVAL};

    if (!coding.values)
        prepare_code_table(table, coding.codes);
    const kernels& k = kernels_for(coding.level);
    // Left uninitialised: every block writes before it reads them.
    alignas(16) unsigned char vals[2 * max_block_frames];
    alignas(16) unsigned char means[2 * max_block_frames];
    const std::size_t block = std::clamp<std::size_t>(coding.block_frames, 1, max_block_frames);
    chunk_run run{k, {}, layout_of(format), false, coding.values, static_cast<std::size_t>(step),
                  {coding.factor, 1.0 / static_cast<double>(coding.factor), 0, 0}, frame_buffer, vals, means};
    run.path = pick_path(run.layout, block_align, k);
    run.direct = coding.factor == 1 && run.path.direct && !coding.values;
    if (run.direct && run.path.byte_tables)
        prepare_byte_tables(table);

    std::int32_t peak = 0;
    bool written = true;
    chunk_result r = frame_blocks(in, chunk, step, block, [&](const unsigned char* p, std::size_t n) {
        const std::int32_t block_peak = convert_block(run, table, p, n, out);
        written = block_peak >= 0;
        peak = std::max(peak, block_peak);
        return written;
    });
    if (!written)
        return {chunk_end::write_error, peak, 0, 0, out.reason};
    r.peak = peak;
    return r;
}

std::int64_t averaging_factor(const data_chunk& chunk, const wave_format& format,
                              std::int32_t output_size, const reader& in)
{
    if (output_size <= 0)
        return 1;
    std::int64_t size = chunk.declared;
    if (chunk.streamed) {
        const std::int64_t left = bytes_left(in);
        if (left < 0)
            return 0;
        size = std::min(size, left);
    }
    const std::int64_t step = std::max<std::int32_t>(format.block_align, 1);
    const std::int64_t factor = size / step / format.channels / output_size;
    return factor < 1 ? 1 : factor;
}

namespace {

// One floating-point sample at p on the 16-bit scale, finite.
double float_value(const unsigned char* p, bool wide)
{
    double v;
    if (wide) {
        const std::uint64_t bits = std::uint64_t{load_le32(p)} | std::uint64_t{load_le32(p + 4)} << 32;
        std::memcpy(&v, &bits, 8);
    } else {
        const std::uint32_t bits = load_le32(p);
        float f;
        std::memcpy(&f, &bits, 4);
        v = f;
    }
    // Far beyond full scale is clipped anyway; a bound keeps the filter's
    // sums finite.
    constexpr double bound = 32768.0 * 1024;
    if (std::isnan(v))
        return 0;
    return std::max(-bound, std::min(bound, v * 32768.0));
}

}  // namespace

namespace {

// The mono value of the frame at p, whose samples it holds whole.
template <bool wide, bool stereo>
double float_frame(const unsigned char* p)
{
    const double v = float_value(p, wide);
    return stereo ? (v + float_value(p + (wide ? 8 : 4), wide)) / 2 : v;
}

// Decodes n frames of frame bytes at p to their mono values at out (for
// a factor of 1; else their groups' means, the group in progress carried
// in sum and in_group); the largest magnitude into peak.  short_frames:
// a frame holds less than its samples, and the bytes it does not fill
// count as zero.  Returns the values written.
template <bool wide, bool stereo>
std::size_t float_frames(const unsigned char* p, std::size_t n, std::size_t frame, bool short_frames,
                         std::int64_t factor, double& sum, std::int64_t& in_group, double& peak, double* out)
{
    // Frames of their samples alone, taken as they are: one loop of a
    // fixed stride, which the compiler unrolls.
    constexpr std::size_t whole = (wide ? 8 : 4) * (stereo ? 2 : 1);
    if (!short_frames && factor <= 1 && frame == whole) {
        double most = peak;
        for (std::size_t k = 0; k < n; ++k) {
            const double v = float_frame<wide, stereo>(p + k * whole);
            most = std::max(most, std::fabs(v));
            out[k] = v;
        }
        peak = most;
        return n;
    }
    double* const first = out;
    for (std::size_t k = 0; k < n; ++k, p += frame) {
        double v;
        if (short_frames) {
            unsigned char bytes_of_frame[16] = {};
            std::memcpy(bytes_of_frame, p, frame);
            v = float_frame<wide, stereo>(bytes_of_frame);
        } else {
            v = float_frame<wide, stereo>(p);
        }
        peak = std::max(peak, std::fabs(v));
        if (factor <= 1) {
            *out++ = v;
            continue;
        }
        sum += v;
        if (++in_group == factor) {
            *out++ = sum / static_cast<double>(factor);
            sum = 0;
            in_group = 0;
        }
    }
    return static_cast<std::size_t>(out - first);
}

}  // namespace

chunk_result decode_float_chunk(reader& in, const data_chunk& chunk, const wave_format& format,
                                std::int64_t factor, const value_sink& sink)
{
    const int block_align = format.block_align;
    const std::int64_t step = block_align < 1 ? 1 : block_align;
    const std::int64_t frames = (std::int64_t{chunk.declared} + step - 1) / step;
    if (frames > 0 && block_align <= 0)
        return {chunk_end::read_error, 0, 0, 0, EINVAL};
    const bool wide = format.bits_per_sample == 64;
    const bool stereo = format.channels == 2;
    const std::size_t frame = static_cast<std::size_t>(step);
    const bool short_frames = frame < (wide ? 8u : 4u) * (stereo ? 2u : 1u);
    const auto decode = wide ? (stereo ? float_frames<true, true> : float_frames<true, false>)
                             : (stereo ? float_frames<false, true> : float_frames<false, false>);
    // A block of values at a time, in room sized by the first block, as
    // large as the input's buffer holds frames.
    std::vector<double> values;
    double peak = 0, sum = 0;
    std::int64_t in_group = 0;
    chunk_result r = frame_blocks(in, chunk, step, SIZE_MAX, [&](const unsigned char* p, std::size_t n) {
        const std::size_t most =
            factor <= 1 ? n : static_cast<std::size_t>((in_group + static_cast<std::int64_t>(n)) / factor);
        values.resize(most);
        decode(p, n, frame, short_frames, factor, sum, in_group, peak, values.data());
        return most == 0 || sink.take(sink.context, values.data(), most);
    });
    r.peak = static_cast<std::int32_t>(std::min(32768.0, std::round(peak)));
    return r;
}
