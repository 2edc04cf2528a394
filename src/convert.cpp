#include "convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "wave_reader.h"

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
    for (std::int32_t v = -32768; v <= 32767; ++v) {
        std::int32_t x = invert ? -v : v;
        table.codes[v + 32768] = static_cast<unsigned char>(u255 ? u255law(x, peak) : linear(x, peak));
    }
    table.ready = true;
    table.u255 = u255;
    table.peak = peak;
    table.invert = invert;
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

inline std::int32_t byte_value(const unsigned char* p)
{
    return (static_cast<std::int32_t>(p[0]) - 128) * 256;
}

inline std::int16_t word_value(const unsigned char* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Whether a 32-bit word in memory holds its least significant byte first:
// the fast paths that load or store whole words need it.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool little_endian_host = true;
#else
constexpr bool little_endian_host = false;
#endif

// The decoding loop of the commonest layout is also built for AVX2, taken
// at run time where the processor has it: twice the vector width.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define vector_clones __attribute__((target_clones("avx2", "default")))
#else
#define vector_clones
#endif

// Frames handled per pass of the frame loop.
constexpr std::size_t block_frames = 4096;

// Decodes n frames that lie whole in memory at p, stride bytes apart, and
// returns the largest magnitude among them.  A stride given as a template
// argument lets the compiler vectorise the loop.
template <bool wide, bool stereo, int fixed_stride>
std::int32_t decode_block(const unsigned char* p, std::size_t runtime_stride, const frame_layout& l,
                          std::size_t n, std::int16_t* vals)
{
    const std::size_t stride = fixed_stride ? fixed_stride : runtime_stride;
    const unsigned char* a = p + l.first;
    const unsigned char* b = p + l.second;
    std::int16_t lo = 0, hi = 0;  // min and max: both vectorise in 16 bits
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t x = wide ? word_value(a + i * stride) : byte_value(a + i * stride);
        if (stereo) {
            std::int32_t y = wide ? word_value(b + i * stride) : byte_value(b + i * stride);
            x = (x + y) / 2;
        }
        std::int16_t v = static_cast<std::int16_t>(x);
        vals[i] = v;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    return -std::int32_t{lo} > hi ? -std::int32_t{lo} : hi;
}

// 16-bit stereo, the commonest layout, on a little-endian host: each frame
// loaded as one 32-bit word and split by shifts, which vectorises into far
// fewer shuffles than two interleaved 16-bit loads.
vector_clones std::int32_t decode_stereo16(const unsigned char* p, std::size_t,
                                         const frame_layout&, std::size_t n, std::int16_t* vals)
{
    std::int16_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t w;
        std::memcpy(&w, p + 4 * i, 4);
        std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(w) << 16) >> 16;
        std::int32_t y = w >> 16;
        std::int32_t sum = x + y;
        std::int16_t v = static_cast<std::int16_t>((sum - (sum >> 31)) >> 1);  // halved toward zero
        vals[i] = v;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    return -std::int32_t{lo} > hi ? -std::int32_t{lo} : hi;
}

using block_decoder = std::int32_t (*)(const unsigned char*, std::size_t, const frame_layout&,
                                       std::size_t, std::int16_t*);

// The decoder for frames of block_align bytes that hold every byte read.
block_decoder pick_decoder(const frame_layout& l, int block_align)
{
    if (l.wide && l.stereo) {
        if (block_align == 4)
            return little_endian_host ? decode_stereo16 : decode_block<true, true, 4>;
        return decode_block<true, true, 0>;
    }
    if (l.wide)
        return block_align == 2 ? decode_block<true, false, 2> : decode_block<true, false, 0>;
    if (l.stereo)
        return block_align == 2 ? decode_block<false, true, 2> : decode_block<false, true, 0>;
    return block_align == 1 ? decode_block<false, false, 1> : decode_block<false, false, 0>;
}

// The code of each of n values; codes points at the code of 0, the middle
// of a table of 65536.
void look_up(const unsigned char* codes, const std::int16_t* vals, std::size_t n,
             unsigned char* out)
{
    std::size_t i = 0;
    // Eight codes gathered into one word and stored at once: the table loads
    // are then the only work per value.
    for (; little_endian_host && i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        for (int k = 0; k < 8; ++k)
            word |= std::uint64_t{codes[vals[i + k]]} << (8 * k);
        std::memcpy(out + i, &word, 8);
    }
    for (; i < n; ++i)
        out[i] = codes[vals[i]];
}

void report_write_error()
{
    std::printf("Unable to write output file\n");
}

}  // namespace

std::int32_t decode_frame(const unsigned char* frame, const wave_format& format)
{
    const frame_layout l = layout_of(format);
    auto value = [&](int offset) -> std::int32_t {
        return l.wide ? word_value(frame + offset) : byte_value(frame + offset);
    };
    std::int32_t v = value(l.first);
    if (l.stereo)
        v = (v + value(l.second)) / 2;
    return v;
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

    prepare_code_table(table, settings.use_u255law, settings.peak_level, settings.invert < 0);
    const unsigned char* codes = table.codes + 32768;  // codes[v] for v in -32768..32767

    const frame_layout layout = layout_of(format);
    const bool direct = block_align > 0 && layout.needed <= block_align;
    const block_decoder decode = pick_decoder(layout, block_align);

    std::int16_t vals[block_frames];
    unsigned char group_codes[block_frames];
    std::int32_t peak = 0;
    std::int64_t sum = 0;    // 64 bits: a group of any size cannot overflow it
                             // (inversion is in the table: averaging commutes with it)
    std::int32_t count = 0;  // frames in the current group
    std::int64_t done = 0;   // frames read

    // A block align of 0 leaves no frame that can be read: it fails at once.
    if (frames > 0 && block_align <= 0) {
        std::printf("Unexpected end of data\n");
        return {false, 0};
    }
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
        std::int32_t block_peak = 0;
        if (direct) {
            block_peak = decode(p, frame_bytes, layout, n, vals);
        } else {
            // Frames shorter than what the decoding reads: the bytes the
            // frame does not fill count as zero.
            std::memset(frame_buffer, 0, 16);
            for (std::size_t i = 0; i < n; ++i) {
                std::memcpy(frame_buffer, p + i * frame_bytes, frame_bytes);
                std::int32_t v = decode_frame(frame_buffer, format);
                vals[i] = static_cast<std::int16_t>(v);
                block_peak = std::max(block_peak, v < 0 ? -v : v);
            }
        }
        in.pos += n * frame_bytes;
        done += static_cast<std::int64_t>(n);
        peak = std::max(peak, block_peak);

        if (factor == 1) {
            unsigned char* o = room(out, n);
            if (!o) {
                report_write_error();
                return {false, 0};
            }
            look_up(codes, vals, n, o);
            out.len += n;
        } else {
            std::size_t emitted = 0;
            for (std::size_t i = 0; i < n; ++i) {
                sum += vals[i];
                if (++count == factor) {
                    group_codes[emitted++] = codes[sum / factor];
                    sum = 0;
                    count = 0;
                }
            }
            if (emitted > 0 && !write_bytes(out, group_codes, emitted)) {
                report_write_error();
                return {false, 0};
            }
        }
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
