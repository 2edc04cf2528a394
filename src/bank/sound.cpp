// One sound of the bank: walked into values, resampled, rounded, clipped,
// coded, and measured through the decoding table it will be played by.
#include "bank/sound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

#include "bank/measure.h"
#include "bank/texts.h"
#include "core/byte_order.h"
#include "core/descriptors.h"
#include "core/diagnostics.h"
#include "core/files.h"
#include "core/scale.h"
#include "pcm/convert.h"
#include "pcm/resample.h"
#include "wave/refusal.h"
#include "wave/walk.h"

namespace {

// How far a rate may rise above the input's: a file's rate field is not
// trusted to make a sound more than this many times longer.
constexpr std::uint32_t max_rise = 64;

// How far a rate may fall below the input's: the resampler's set-up grows
// with the ratio (a 4 GHz rate field to 8 kHz took seconds for 500 KB), so
// a file's rate field is not trusted to make its cost more than a
// resampling of this ratio, which stays in time with the bytes read.
constexpr std::uint64_t max_fall = 4096;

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
    const std::string closed = closed_reason(file.c_str());
    if (!closed.empty()) {
        print_failure(file, text::no_bank(closed));
        return false;
    }
    reader in;
    struct stat st;
    int error = 0;
    if (!open_input(in, file.c_str(), w.buffers.streams.input, sizeof w.buffers.streams.input, st, error)) {
        // A name that is not there (a glob that matched nothing) is said so.
        print_failure(file, text::no_bank(error == ENOENT ? text::no_such_file() : reason::cannot_open(error)));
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

// Each chunk's values from its own rate to the bank's; false after the
// reason is reported.  resampled: whether any was.
bool bring_to_rate(sound_walk& w, const sound_record& sound, std::uint32_t rate, bool& resampled)
{
    std::vector<double>& values = w.values;
    std::vector<double> all;
    for (std::size_t k = 0; k < w.segments.size(); ++k) {
        const auto& g = w.segments[k];
        const std::size_t end = k + 1 < w.segments.size() ? w.segments[k + 1].start : values.size();
        std::vector<double> part(values.begin() + static_cast<std::ptrdiff_t>(g.start),
                                 values.begin() + static_cast<std::ptrdiff_t>(end));
        if (g.rate != rate && !part.empty()) {
            if (g.rate == 0 || rate / max_rise > g.rate) {
                print_failure(sound.file, text::no_bank(text::rate_too_far(g.rate, rate, max_rise)));
                return false;
            }
            if (g.rate > std::uint64_t{rate} * max_fall) {
                print_failure(sound.file, text::no_bank(text::rate_falls_too_far(g.rate, rate, max_fall, sound.file)));
                return false;
            }
            if (rate > g.rate && !resampled && !sound.again)
                print_warning(warning::rate_raised(sound.file, g.rate, rate));
            std::vector<double> out;
            std::string error;
            if (!resample(part, g.rate, rate, out, error)) {
                print_failure(sound.file, text::no_bank(text::resampler_failed(error)));
                return false;
            }
            part.swap(out);
            resampled = true;
        }
        all.insert(all.end(), part.begin(), part.end());
    }
    values.swap(all);
    return true;
}

// The values rounded to the nearest and clipped to the 16-bit range (the
// values of a PCM file at its own rate are whole already); the clipped
// ones counted, and marked in keep; the peak of what is left.
std::vector<std::int32_t> whole_values(std::vector<double>& values, sound_record& sound, sound_values* keep,
                                       std::int32_t& peak)
{
    std::vector<std::int32_t> whole(values.size());
    peak = 0;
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
    return whole;
}

// One way of coding a sound, measured: its codes, what the chip decodes,
// and how that plays.
struct coding_trial {
    std::vector<unsigned char> codes;
    std::vector<std::int16_t> decoded;
    std::uint64_t clipped = 0;
    std::uint32_t start = 0;
    double snr = 0, pause = 0;
};

// Codes values with coder c at a peak level, decodes them as the chip will
// through tables made for table_peak, and measures what its DAC plays,
// heard at scale, against before.
void code_and_measure(coding_trial& t, const codec& c, const std::vector<std::int32_t>& values,
                      const band_meter& meter, std::int32_t peak_level, std::int32_t table_peak, double scale,
                      const bank_options& o, std::uint32_t rate)
{
    const dac& out = o.out;
    const int search = o.search;
    encode_request r;
    r.peak = peak_level;
    r.search = search;
    t.clipped = c.encode(c, values, r, t.codes, t.start);
    t.decoded.resize(values.size());
    std::uint32_t state = t.start;
    c.decode(c, t.codes.data(), values.size(), table_peak, out, t.decoded.data(), state);
    std::vector<double> played(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        played[i] = dac_played(out, dac_level(out, t.decoded[i])) * scale;
    t.snr = band_snr(meter, played);
    t.pause = loudest_pause(*meter.before, played, rate);
}

// Whether a figure is better than another: a number beats none.
bool better(double a, double b)
{
    return !std::isnan(a) && (std::isnan(b) || a > b);
}

// Codes the sound through every coder the run needs figures of: the
// bank's, and with -c auto or a table to print the others of a byte a
// sample (the hint's and -c auto's), and with -c auto and --flash the ones
// of fewer bits a sound may be moved to; kept gets the one it is given.
void measure_coders(sound_record& sound, const std::vector<std::int32_t>& whole, const band_meter& meter,
                    const bank_options& o, coding_trial& kept)
{
    const std::int32_t fitted = std::max<std::int32_t>(sound.peak, 1);
    coding_trial trial;
    sound.snrs.clear();
    sound.fit_snrs.clear();
    sound.coding = nullptr;
    // What -q leaves unsaid is not measured: the other coders serve the
    // hint and -c auto alone.
    const bool all = o.choose || !o.quiet;
    for (const codec* c : codecs()) {
        // A coder of a byte a sample serves the hint and -c auto; one of
        // fewer bits is measured when it is the bank's.
        const bool measured = c->table ? all || c == o.coding : o.choose ? o.flash > 0 : c == o.coding;
        if (!measured) {
            sound.snrs.push_back(std::nan(""));
            if (!o.fit && all)
                sound.fit_snrs.push_back(std::nan(""));
            continue;
        }
        code_and_measure(trial, *c, whole, meter, sound.peak_level, table_peak(o), sound.scale, o, sound.rate);
        sound.snrs.push_back(trial.snr);
        if (o.choose ? c->table && (!sound.coding || better(trial.snr, kept.snr)) : c == o.coding) {
            sound.coding = c;
            std::swap(kept, trial);
        }
        if (!o.fit && all) {
            code_and_measure(trial, *c, whole, meter, fitted, 32768, fitted / 32768.0, o, sound.rate);
            sound.fit_snrs.push_back(trial.snr);
        }
    }
}

}  // namespace

std::int32_t table_peak(const bank_options& o)
{
    return o.fit ? 32768 : o.peak_level;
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
    bool resampled = false;
    if (o.rate > 0) {
        if (!bring_to_rate(w, sound, o.rate, resampled))
            return false;
        sound.rate = o.rate;
    }
    // A sound recorded at 0 Hz (or averaged down to it) plays at no rate:
    // a player would divide by it.
    if (sound.rate == 0) {
        print_failure(sound.file, text::no_bank(text::no_rate(w.input_rate)));
        return false;
    }
    std::int32_t peak = 0;
    std::vector<std::int32_t> whole = whole_values(values, sound, keep, peak);
    // The peak kestrel reports is that of the frames; a resampled sound's is
    // its own.
    sound.peak = resampled ? peak : w.peak;
    sound.peak_level = o.fit ? std::max<std::int32_t>(sound.peak, 1) : o.peak_level;
    sound.headroom = headroom_percent(sound.peak, sound.peak_level);
    sound.scale = o.fit ? sound.peak_level / 32768.0 : 1.0;
    sound.samples = whole.size();
    // Coded with the sign the chip plays: inversion is -i's.
    if (o.invert)
        for (std::int32_t& v : whole)
            v = -v;
    // Measured through every coder of a byte a sample, as asked and, for
    // the hint, fitted to the sound's own peak; the bank's coder kept, or
    // with -c auto the one that plays best.
    const std::vector<double> before(whole.begin(), whole.end());
    const band_meter meter = make_band_meter(before, sound.rate);
    coding_trial kept;
    if (sound.forced) {
        // Read again for the budget: its figures of every coder are known.
        code_and_measure(kept, *sound.forced, whole, meter, sound.peak_level, table_peak(o), sound.scale, o, sound.rate);
        sound.coding = sound.forced;
    } else {
        measure_coders(sound, whole, meter, o, kept);
    }
    codes.swap(kept.codes);
    sound.start = kept.start;
    sound.snr = kept.snr;
    sound.pause = kept.pause;
    sound.clipped += kept.clipped;
    sound.codes_clipped = kept.clipped;
    sound.bytes = code_bytes(*sound.coding, sound.samples);
    if (keep) {
        keep->before.swap(whole);
        keep->decoded.swap(kept.decoded);
    }
    return true;
}
