// One sound of the bank: walked into values, resampled, rounded, clipped,
// coded, and measured through the decoding table it will be played by.
#include "bank_sound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

#include "byte_order.h"
#include "descriptors.h"
#include "files.h"
#include "messages.h"
#include "resample.h"
#include "wave_walk.h"

namespace {

// How far a rate may rise above the input's: a file's rate field is not
// trusted to make a sound more than this many times longer.
constexpr std::uint32_t max_rise = 64;

// What the walk of one sound gathers: the values its codes are made from,
// in order of the data chunks, and what the chunks held.
struct sound_walk {
    const bank_options& options;
    sound_buffers& buffers;
    std::vector<double>& values;
    int data_chunks = 0;
    // Where each chunk's values begin, and the rate and factor they have.
    struct segment {
        std::size_t start;
        std::uint32_t rate;
        std::int64_t factor;
    };
    std::vector<segment> segments = {};
    bool floating = false;          // some chunk held floating-point samples
    std::int32_t peak = 0;          // the largest magnitude of the frames
    std::int64_t factor = 1;        // the first chunk's averaging factor
    std::uint32_t input_rate = 0;   // the rate of the format chunk before it
    int error = 0;                  // errno of the memory that took a chunk's values
};

void note_event(void* context, const walk_report& r)
{
    sound_walk& w = *static_cast<sound_walk*>(context);
    if (r.event == walk_event::data_done)
        w.peak = std::max(w.peak, r.peak);
}

// Takes a chunk's frames as the values kestrel codes (averaged as its -s
// averages them), or a floating-point chunk's values.
chunk_result take_values(void* context, reader& in, const data_chunk& chunk, const wave_format& format)
{
    sound_walk& w = *static_cast<sound_walk*>(context);
    const std::int64_t factor = std::max<std::int64_t>(averaging_factor(chunk, format, w.options.output_size, in), 1);
    if (w.data_chunks++ == 0) {
        w.factor = factor;
        w.input_rate = format.sample_rate;
    }
    w.segments.push_back({w.values.size(), format.sample_rate, factor});
    if (format.format_tag == 3) {
        w.floating = true;
        return decode_float_chunk(in, chunk, format, factor, w.values);
    }
    char* words = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&words, &size);
    if (!memory)
        return {chunk_end::write_error, 0, 0, 0, errno};
    writer out;
    attach_writer(out, memory, w.buffers.streams.output, sizeof w.buffers.streams.output);
    out.name = "memory";
    chunk_coding coding;
    coding.factor = factor;
    coding.level = w.options.level;
    coding.values = true;
    chunk_result r = convert_data_chunk(in, chunk, format, coding, w.buffers.table, w.buffers.frame_buffer, out);
    if (!close_writer(out) && r.end != chunk_end::write_error)
        r = {chunk_end::write_error, r.peak, 0, 0, out.reason};
    std::unique_ptr<char, decltype(&std::free)> owned(words, &std::free);
    const auto* bytes = reinterpret_cast<const unsigned char*>(words);
    w.values.reserve(w.values.size() + size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        w.values.push_back(static_cast<std::int16_t>(load_le16(bytes + i)));
    return r;
}

// Walks one input; false after its reason is reported.
bool walk_input(const std::string& file, sound_walk& w)
{
    // /dev/stdin with descriptor 0 closed would read the guard's /dev/null.
    const int closed = closed_descriptor_named(file.c_str());
    if (closed >= 0) {
        print_failure(file, text::no_bank(reason::descriptor_was_closed(closed)));
        return false;
    }
    reader in;
    struct stat st;
    int error = 0;
    if (!open_input(in, file.c_str(), w.buffers.streams.input, sizeof w.buffers.streams.input, st, error)) {
        print_failure(file, text::no_bank(reason::cannot_open(error)));
        return false;
    }
    in.name = file.c_str();
    walk_sink sink;
    sink.context = &w;
    sink.report = note_event;
    sink.data = take_values;
    sink.float_samples = true;
    walk_result result;
    walk_chunks(in, sink, result);
    close_reader(in);
    // The memory that takes the values failed: the run is out of memory.
    if (result.why.kind == failure_kind::cannot_write && result.why.error == ENOMEM)
        exit_out_of_memory();
    if (result.result != outcome::ok) {
        print_failure(file, text::no_bank(reason::of(result.why, file, "memory")));
        return false;
    }
    return true;
}

// A code's level as the chip plays it, on the 16-bit scale, and with -f
// scaled back by the sound's own peak level.
double played(const expansion& table, int code, int bits, int levels, double scale)
{
    return dac_value(table, code, bits, levels) * scale;
}

// The SNR in dB of the codes of values (inverted where the codes are)
// played through table: NaN for a silent sound, infinity for an exact one.
double coding_snr(const std::vector<std::int32_t>& values, const code_table& codes, const expansion& table,
                  int bits, int levels, double scale)
{
    double signal = 0, noise = 0;
    for (std::int32_t v : values) {
        const double s = codes.invert ? -v : v;
        const double e = s - played(table, codes.codes[static_cast<std::uint16_t>(v)], bits, levels, scale);
        signal += s * s;
        noise += e * e;
    }
    if (signal == 0)
        return std::nan("");
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

}  // namespace

void prepare_playback(sound_buffers& b, const bank_options& o)
{
    // With -f each sound is coded at full scale of its own peak.
    const std::int32_t level = o.fit ? 32768 : o.peak_level;
    build_expansion(b.played, o.coding, level);
    build_expansion(b.other_played, o.coding == coder::linear ? coder::u255law : coder::linear, level);
}

bool make_sound(sound_record& sound, std::vector<unsigned char>& codes, const bank_options& o, sound_buffers& b,
                sound_values* keep)
{
    std::vector<double> values;
    sound_walk w{o, b, values};
    if (!walk_input(sound.file, w))
        return false;
    sound.input_rate = w.input_rate;
    sound.factor = w.factor;
    sound.rate = static_cast<std::uint32_t>((std::int64_t{w.input_rate} + w.factor / 2) / w.factor);
    // One rate is recorded for the sound: without -r its data chunks must
    // all play at it.
    for (const auto& g : w.segments)
        if (o.rate == 0 && (g.rate != w.input_rate || g.factor != w.factor)) {
            print_failure(sound.file, text::no_bank(text::chunks_differ(w.input_rate, w.factor, g.rate, g.factor)));
            return false;
        }
    bool resampling = false;
    if (o.rate > 0) {
        // Each chunk from its own rate to the one asked.
        std::vector<double> all;
        for (std::size_t k = 0; k < w.segments.size(); ++k) {
            const auto& g = w.segments[k];
            const std::size_t end = k + 1 < w.segments.size() ? w.segments[k + 1].start : values.size();
            std::vector<double> part(values.begin() + static_cast<std::ptrdiff_t>(g.start),
                                     values.begin() + static_cast<std::ptrdiff_t>(end));
            if (g.rate != o.rate && !part.empty()) {
                if (g.rate == 0 || o.rate / max_rise > g.rate) {
                    print_failure(sound.file, text::no_bank(text::rate_too_far(g.rate, o.rate, max_rise)));
                    return false;
                }
                if (o.rate > g.rate && !resampling)
                    print_warning(warning::rate_raised(sound.file, g.rate, o.rate));
                std::vector<double> resampled;
                std::string error;
                if (!resample(part, g.rate, o.rate, resampled, error)) {
                    print_failure(sound.file, text::no_bank(text::resampler_failed(error)));
                    return false;
                }
                part.swap(resampled);
                resampling = true;
            }
            all.insert(all.end(), part.begin(), part.end());
        }
        values.swap(all);
    }
    if (o.rate > 0)
        sound.rate = o.rate;
    // Rounded to the nearest and clipped to the 16-bit range; the values of
    // a PCM file at its own rate are whole already.
    std::vector<std::int32_t> whole(values.size());
    std::int32_t peak = 0;
    sound.clipped = 0;
    if (keep)
        keep->clipped.assign(values.size(), false);
    for (std::size_t i = 0; i < values.size(); ++i) {
        double v = std::round(values[i]);
        if (v > 32767 || v < -32768) {
            ++sound.clipped;
            v = v > 0 ? 32767 : -32768;
            if (keep)
                keep->clipped[i] = true;
        }
        whole[i] = static_cast<std::int32_t>(v);
        peak = std::max(peak, whole[i] < 0 ? -whole[i] : whole[i]);
    }
    values.clear();
    values.shrink_to_fit();
    // The peak kestrel reports is that of the frames; a resampled sound's is
    // its own.
    sound.peak = resampling ? peak : w.peak;
    sound.peak_level = o.fit ? std::max<std::int32_t>(sound.peak, 1) : o.peak_level;
    sound.headroom = headroom_percent(sound.peak, sound.peak_level);
    sound.length = whole.size();
    prepare_code_table(b.table, {o.coding, sound.peak_level, o.invert});
    codes.resize(whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        codes[i] = b.table.codes[static_cast<std::uint16_t>(whole[i])];
    const double scale = o.fit ? sound.peak_level / 32768.0 : 1.0;
    sound.snr = coding_snr(whole, b.table, b.played, o.bits, o.levels, scale);
    const coder other = o.coding == coder::linear ? coder::u255law : coder::linear;
    prepare_code_table(b.other, {other, sound.peak_level, o.invert});
    sound.other_snr = coding_snr(whole, b.other, b.other_played, o.bits, o.levels, scale);
    if (keep) {
        if (o.invert)
            for (std::int32_t& v : whole)
                v = -v;
        keep->before.swap(whole);
    }
    return true;
}
