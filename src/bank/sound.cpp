// One sound of the bank: walked into values, resampled, rounded, clipped,
// coded, and measured through the decoding table it will be played by.
#include "bank/sound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <memory>
#include <system_error>
#include <mutex>
#include <thread>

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

// The measures of a long sound on a core of their own: each block a meter
// takes is handed, in order, to a thread that measures it while the sound
// is read and coded on; a few blocks wait at most.
struct meter_thread {
    struct job {
        band_meter* band;    // its values in a
        pause_meter* pause;  // before in a, heard in b
        std::vector<double> a, b;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::deque<job> jobs;
    std::size_t waiting = 0;  // the values of the jobs
    bool ending = false;
    std::thread worker;
    ~meter_thread()
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            ending = true;
        }
        changed.notify_all();
        if (worker.joinable())
            worker.join();
    }
};

void run_meters(meter_thread& m)
{
    std::unique_lock<std::mutex> hold(m.lock);
    for (;;) {
        m.changed.wait(hold, [&] { return m.ending || !m.jobs.empty(); });
        if (m.jobs.empty())
            return;
        meter_thread::job j = std::move(m.jobs.front());
        m.jobs.pop_front();
        m.waiting -= j.a.size() + j.b.size();
        hold.unlock();
        m.changed.notify_all();
        if (j.band)
            add_band(*j.band, j.a.data(), j.a.size());
        else
            add_pause(*j.pause, j.a.data(), j.b.data(), j.a.size());
        hold.lock();
    }
}

// False where no thread can be made (out of memory, or of threads): the
// sound is then measured as it is coded.
bool start_meters(meter_thread& m)
{
    try {
        m.worker = std::thread(run_meters, std::ref(m));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Hands a block on to the meters' thread, once fewer than 8 wait and
// their values and its are 2^20 at most (8 MiB), or none wait.
void hand_on(meter_thread& m, meter_thread::job j)
{
    const std::size_t n = j.a.size() + j.b.size();
    std::unique_lock<std::mutex> hold(m.lock);
    m.changed.wait(hold, [&] { return m.jobs.empty() || (m.jobs.size() < 8 && m.waiting + n <= (1u << 20)); });
    m.waiting += n;
    m.jobs.push_back(std::move(j));
    hold.unlock();
    m.changed.notify_all();
}

// A block for a meter: measured on the meters' thread when there is one,
// else at once.
void measure(meter_thread* m, band_meter& band, const double* values, std::size_t n)
{
    if (m)
        hand_on(*m, {&band, nullptr, std::vector<double>(values, values + n), {}});
    else
        add_band(band, values, n);
}

void measure(meter_thread* m, pause_meter& pause, const double* before, const double* heard, std::size_t n)
{
    if (m)
        hand_on(*m, {nullptr, &pause, std::vector<double>(before, before + n), std::vector<double>(heard, heard + n)});
    else
        add_pause(pause, before, heard, n);
}

// One way of coding a sound as its values come: its encoder and codes,
// what the chip decodes from them, and how that plays, measured on the
// way.
struct trial {
    const codec* c = nullptr;
    encode_request r;
    std::int32_t table_peak = 32768;
    double scale = 1;
    const dac* out = nullptr;
    encode_state state;
    std::vector<unsigned char> codes;
    std::size_t decoded_bytes = 0;      // of the codes, those decoded
    std::uint32_t decoder = 0;          // the decoder's state after them
    std::uint64_t coded = 0, played = 0;  // values coded, samples decoded
    std::vector<std::int32_t> waiting;  // the values coded and not yet decoded (a coder's look-ahead)
    std::size_t head = 0;               // the first of them still waiting
    std::vector<std::int16_t> samples;
    std::vector<double> before, heard, noise;
    band_meter band;
    pause_meter pause;
    bool keep = false;                  // every sample decoded kept, for the report and previews
    spill decoded;
    meter_thread* meters = nullptr;     // where its measures are made, if not at once
};

// Sets a trial up: coder c at a peak level, decoded through tables made
// for table_peak, its DAC's levels heard at scale.
void begin_trial(trial& t, const codec& c, std::int32_t peak_level, std::int32_t table_peak, double scale,
                 const bank_options& o, std::uint32_t rate)
{
    t = trial();
    t.c = &c;
    t.r.peak = peak_level;
    t.r.search = o.search;
    t.table_peak = table_peak;
    t.scale = scale;
    t.out = &o.out;
    begin_band(t.band, rate);
    begin_pause(t.pause, rate);
}

// The next n values coded; the samples their whole bytes give decoded and
// measured against them.  last: the sound ends with them.
void add_trial(trial& t, const std::int32_t* values, std::size_t n, bool last)
{
    const codec& c = *t.c;
    t.c->encode(c, values, n, last, t.r, t.state, t.codes);
    t.waiting.insert(t.waiting.end(), values, values + n);
    t.coded += n;
    const std::size_t fresh = t.codes.size() - t.decoded_bytes;
    const std::uint64_t left = t.coded - t.played;
    const std::size_t k = static_cast<std::size_t>(
        last ? left : std::min<std::uint64_t>(left, std::uint64_t{fresh} * 8 / static_cast<unsigned>(c.bits)));
    if (k == 0)
        return;
    if (t.decoded_bytes == 0)
        t.decoder = t.state.start;
    t.samples.resize(k);
    c.decode(c, t.codes.data() + t.decoded_bytes, k, t.table_peak, *t.out, t.samples.data(), t.decoder);
    t.decoded_bytes += last ? fresh : static_cast<std::size_t>(code_bytes(c, k));
    t.played += k;
    t.before.resize(k);
    t.heard.resize(k);
    t.noise.resize(k);
    for (std::size_t i = 0; i < k; ++i) {
        t.before[i] = t.waiting[t.head + i];
        t.heard[i] = dac_played(*t.out, dac_level(*t.out, t.samples[i])) * t.scale;
        t.noise[i] = t.heard[i] - t.before[i];
    }
    measure(t.meters, t.band, t.noise.data(), k);
    measure(t.meters, t.pause, t.before.data(), t.heard.data(), k);
    if (t.keep)
        add_to_spill(t.decoded, t.samples.data(), k * sizeof t.samples[0]);
    t.head += k;
    if (t.head * 2 > t.waiting.size()) {
        t.waiting.erase(t.waiting.begin(), t.waiting.begin() + static_cast<std::ptrdiff_t>(t.head));
        t.head = 0;
    }
}

// What a trial measured: the SNR against the signal's power in the band.
struct trial_figures {
    double snr = 0, pause = 0;
};

trial_figures end_trial(trial& t, double signal)
{
    trial_figures f;
    f.snr = snr_of(signal, signal == 0 ? 0 : end_band(t.band));
    f.pause = end_pause(t.pause);
    return f;
}

// What the walk of one sound does with its values as they come: each data
// chunk's taken to the bank's rate, rounded and clipped, measured, and
// either coded at once (the one coder the run asks for, at a peak level
// known before) or held as 16-bit values to be coded when the whole sound
// is known (with -f, which needs its peak first, or for the figures of
// several coders).
struct sound_walk {
    const bank_options& options;
    sound_buffers& buffers;
    sound_record& sound;
    sound_values* keep;
    int data_chunks = 0;
    // The rate and factor of each chunk's values.
    struct segment {
        std::uint32_t rate;
        std::int64_t factor;
    };
    std::vector<segment> segments = {};
    bool floating = false;          // some chunk held floating-point samples
    std::int32_t peak = 0;          // the largest magnitude of the frames
    std::int64_t factor = 1;        // the first chunk's averaging factor
    std::uint32_t input_rate = 0;   // the rate of the format chunk before it
    // The chunk being taken: whether its values are resampled, and how.
    bool begun = false, resampling_chunk = false;
    resampling resampler = {};
    bool resampled = false;         // some chunk's values were
    std::string warning = {}, failure = {};  // said once the walk is done: its own reasons come first
    // The values so far: rounded, clipped, measured.
    std::uint64_t count = 0;
    std::int32_t rounded_peak = 0;
    std::uint64_t clipped = 0;
    band_meter signal = {};
    std::vector<std::int32_t> whole = {};
    // Coded as they come (coding), or held.
    bool measuring = false;         // the measures are set up
    bool coding = false;
    trial now = {};
    std::vector<std::int16_t> held = {};
    unsigned char carry = 0;        // the first byte of a 16-bit value split between two writes
    bool carrying = false;
    std::vector<double> words = {};
    std::vector<std::int16_t> kept_before = {};
    std::vector<unsigned char> kept_clipped = {};
    bool spare = false;             // a core is free for a long sound's measures
    // Last, so that its thread ends before the meters it measures into.
    std::unique_ptr<meter_thread> meters = {};
};

// The measures of the sound set up, at the rate the bank plays it: that
// of its first data chunk (or -r).
void begin_measures(sound_walk& w, std::uint32_t rate)
{
    w.measuring = true;
    begin_band(w.signal, rate);
    if (!w.coding)
        return;
    const bank_options& o = w.options;
    begin_trial(w.now, w.sound.forced ? *w.sound.forced : *o.coding, o.peak_level, table_peak(o), 1.0, o, rate);
    w.now.keep = w.keep != nullptr;
}

void note_event(void* context, const walk_report& r)
{
    sound_walk& w = *static_cast<sound_walk*>(context);
    if (r.event == walk_event::data_done)
        w.peak = std::max(w.peak, r.peak);
}

// Values at the bank's rate: rounded to the nearest and clipped to the
// 16-bit range (the values of a PCM file at its own rate are whole
// already), the clipped ones counted and marked in keep, the peak of what
// is left taken; then with the sign the chip plays (inversion is -i's),
// measured, and coded or held.
void add_values(sound_walk& w, const double* values, std::size_t n)
{
    w.whole.resize(n);
    w.words.resize(n);
    if (w.keep) {
        w.kept_before.resize(n);
        w.kept_clipped.resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        double v = std::round(values[i]);
        const bool clip = v > 32767 || v < -32768;
        if (clip) {
            ++w.clipped;
            v = v > 0 ? 32767 : -32768;
        }
        const auto x = static_cast<std::int32_t>(v);
        w.rounded_peak = std::max(w.rounded_peak, x < 0 ? -x : x);
        if (!w.coding)
            w.held.push_back(static_cast<std::int16_t>(x));
        w.whole[i] = w.options.invert ? -x : x;
        w.words[i] = w.whole[i];
        if (w.keep) {
            // -32768 inverted is drawn and heard as 32767, as it plays.
            w.kept_before[i] = static_cast<std::int16_t>(std::min(w.whole[i], 32767));
            w.kept_clipped[i] = clip;
        }
    }
    w.count += n;
    measure(w.meters.get(), w.signal, w.words.data(), n);
    if (w.keep) {
        add_to_spill(w.keep->before, w.kept_before.data(), n * sizeof w.kept_before[0]);
        add_to_spill(w.keep->clipped, w.kept_clipped.data(), n);
    }
    if (w.coding)
        add_trial(w.now, w.whole.data(), n, false);
}

// The values of the chunk being taken, at its own rate: to the bank's.
// A chunk whose rate is refused is not taken, its reason said after the
// walk (it still ends first if it fails).
bool add_chunk_values(sound_walk& w, const double* values, std::size_t n)
{
    if (!w.failure.empty() || n == 0)
        return true;
    const sound_walk::segment& g = w.segments.back();
    const std::uint32_t rate = w.options.rate;
    const sound_record& sound = w.sound;
    if (!w.begun) {
        // The checks of a chunk that has values, before its first.
        w.begun = true;
        w.resampling_chunk = rate > 0 && g.rate != rate;
        if (w.resampling_chunk) {
            if (g.rate == 0 || rate / max_rise > g.rate) {
                w.failure = text::no_bank(text::rate_too_far(g.rate, rate, max_rise));
                return true;
            }
            if (g.rate > std::uint64_t{rate} * max_fall) {
                w.failure = text::no_bank(text::rate_falls_too_far(g.rate, rate, max_fall, sound.file));
                return true;
            }
            if (rate > g.rate && !w.resampled && !sound.again && w.warning.empty())
                w.warning = warning::rate_raised(sound.file, g.rate, rate);
            std::string error;
            if (!begin_resampling(w.resampler, g.rate, rate, error)) {
                w.failure = text::no_bank(text::resampler_failed(error));
                return true;
            }
        }
    }
    if (!w.resampling_chunk) {
        add_values(w, values, n);
        return true;
    }
    // So many values at a time that each gives some 65,536 at most: a
    // rate raised far does not make a block many times its own size.
    const std::size_t piece = static_cast<std::size_t>(std::max<std::uint64_t>(1, (std::uint64_t{1} << 16) * g.rate / rate));
    for (std::size_t at = 0; at < n; at += piece) {
        std::string error;
        if (!resample_block(w.resampler, values + at, std::min(piece, n - at), error)) {
            w.failure = text::no_bank(text::resampler_failed(error));
            return true;
        }
        add_values(w, w.resampler.out.data(), w.resampler.out.size());
    }
    return true;
}

// The end of a chunk: its resampler's tail.
void end_chunk(sound_walk& w)
{
    if (w.begun && w.resampling_chunk && w.failure.empty()) {
        std::string error;
        if (!end_resampling(w.resampler, error))
            w.failure = text::no_bank(text::resampler_failed(error));
        else
            add_values(w, w.resampler.out.data(), w.resampler.out.size());
        w.resampled = true;
    }
    w.begun = false;
}

bool take_floats(void* context, const double* values, std::size_t n)
{
    return add_chunk_values(*static_cast<sound_walk*>(context), values, n);
}

// A PCM chunk's values come as the 16-bit little-endian words kestrel's
// conversion writes, through a stream that hands them on.
ssize_t take_words(void* context, const char* bytes, std::size_t size)
{
    sound_walk& w = *static_cast<sound_walk*>(context);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    std::vector<double> values;
    values.reserve(size / 2 + 1);
    if (w.carrying && size > 0) {
        values.push_back(static_cast<std::int16_t>(w.carry | b[0] << 8));
        w.carrying = false;
        i = 1;
    }
    for (; i + 1 < size; i += 2)
        values.push_back(static_cast<std::int16_t>(load_le16(b + i)));
    if (i < size) {
        w.carry = b[i];
        w.carrying = true;
    }
    add_chunk_values(w, values.data(), values.size());
    return static_cast<ssize_t>(size);
}

// A sound of so many values at least is long: its measures are worth a
// thread of their own (some 3 s at 44.1 kHz).
constexpr std::uint64_t long_sound = std::uint64_t{1} << 17;

// Room for the codes of a chunk once, where the input says how many bytes
// it still holds (a declared size is not trusted for it): a long sound's
// codes are the most of what its making holds.
void reserve_codes(sound_walk& w, const reader& in, const data_chunk& chunk, const wave_format& format,
                   std::int64_t factor)
{
    const std::int64_t left = bytes_left(in);
    if (!w.coding || left < 0 || format.block_align <= 0 || format.sample_rate == 0)
        return;
    const std::int64_t frames = std::min<std::int64_t>(chunk.declared, left) / format.block_align / factor;
    const std::uint32_t rate = w.options.rate;
    const std::uint64_t values = rate > 0 && rate != format.sample_rate && rate / max_rise <= format.sample_rate
                                     ? resampled_length(static_cast<std::uint64_t>(frames), format.sample_rate, rate)
                                     : static_cast<std::uint64_t>(frames);
    std::vector<unsigned char>& codes = w.now.codes;
    codes.reserve(codes.size() + code_bytes(*w.now.c, values) + 1);
    // A long sound, with a core to spare, is measured on it.
    if (w.spare && !w.meters && values >= long_sound) {
        w.meters.reset(new meter_thread);
        if (start_meters(*w.meters))
            w.now.meters = w.meters.get();
        else
            w.meters.reset();
    }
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
        const std::uint32_t own = static_cast<std::uint32_t>((std::int64_t{w.input_rate} + factor / 2) / factor);
        begin_measures(w, w.options.rate > 0 ? w.options.rate : own);
    }
    w.segments.push_back({format.sample_rate, factor});
    reserve_codes(w, in, chunk, format, factor);
    if (format.format_tag == 3) {
        w.floating = true;
        value_sink sink;
        sink.context = &w;
        sink.take = take_floats;
        const chunk_result r = decode_float_chunk(in, chunk, format, factor, sink);
        end_chunk(w);
        return r;
    }
    cookie_io_functions_t io = {};
    io.write = take_words;
    std::FILE* words = fopencookie(&w, "w", io);
    if (!words)
        return {chunk_end::write_error, 0, 0, 0, errno};
    std::setvbuf(words, nullptr, _IONBF, 0);
    writer out;
    attach_writer(out, words, w.buffers.streams.output, sizeof w.buffers.streams.output);
    out.name = "memory";
    chunk_coding coding;
    coding.factor = factor;
    coding.level = w.options.level;
    coding.values = true;
    chunk_result r = convert_data_chunk(in, chunk, format, coding, w.buffers.table, w.buffers.frame_buffer, out);
    if (!close_writer(out) && r.end != chunk_end::write_error)
        r = {chunk_end::write_error, r.peak, 0, 0, out.reason};
    w.carrying = false;
    end_chunk(w);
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

// Whether a figure is better than another: a number beats none.
bool better(double a, double b)
{
    return !std::isnan(a) && (std::isnan(b) || a > b);
}

// Codes the held values through a trial, in blocks, to the sound's end.
trial_figures run_trial(trial& t, const std::vector<std::int16_t>& held, bool invert, double signal)
{
    constexpr std::size_t size = 65536;
    std::vector<std::int32_t> block;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(size, held.size() - at);
        block.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            block[i] = invert ? -held[at + i] : held[at + i];
        at += n;
        add_trial(t, block.data(), n, at == held.size());
    } while (at < held.size());
    return end_trial(t, signal);
}

// Codes the held sound through every coder the run needs figures of: the
// bank's, and with -c auto or a table to print the others of a byte a
// sample (the hint's and -c auto's), and with -c auto and --flash the ones
// of fewer bits a sound may be moved to; kept gets the one it is given.
void measure_coders(sound_record& sound, const sound_walk& w, double signal, const bank_options& o, trial& kept,
                    trial_figures& figures)
{
    const std::int32_t fitted = std::max<std::int32_t>(sound.peak, 1);
    trial t;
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
        begin_trial(t, *c, sound.peak_level, table_peak(o), sound.scale, o, sound.rate);
        t.keep = w.keep != nullptr;
        const trial_figures f = run_trial(t, w.held, o.invert, signal);
        sound.snrs.push_back(f.snr);
        if (o.choose ? c->table && (!sound.coding || better(f.snr, figures.snr)) : c == o.coding) {
            sound.coding = c;
            std::swap(kept, t);
            figures = f;
        }
        if (!o.fit && all) {
            begin_trial(t, *c, fitted, 32768, fitted / 32768.0, o, sound.rate);
            sound.fit_snrs.push_back(run_trial(t, w.held, o.invert, signal).snr);
        }
    }
}

}  // namespace

std::int32_t table_peak(const bank_options& o)
{
    return o.fit ? 32768 : o.peak_level;
}

bool make_sound(sound_record& sound, std::vector<unsigned char>& codes, const bank_options& o, sound_buffers& b,
                sound_values* keep, bool spare)
{
    sound_walk w{o, b, sound, keep};
    w.spare = spare;
    // One coder at a peak level known before: coded as the values come.
    w.coding = !o.fit && (sound.forced || (o.quiet && !o.choose));
    if (keep)
        *keep = sound_values();
    if (!walk_input(sound.file, w))
        return false;
    if (!w.warning.empty())
        print_warning(w.warning);
    if (!w.failure.empty()) {
        print_failure(sound.file, w.failure);
        return false;
    }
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
    if (o.rate > 0)
        sound.rate = o.rate;
    // A sound recorded at 0 Hz (or averaged down to it) plays at no rate:
    // a player would divide by it.
    if (sound.rate == 0) {
        print_failure(sound.file, text::no_bank(text::no_rate(w.input_rate)));
        return false;
    }
    // The peak kestrel reports is that of the frames; a resampled sound's is
    // its own.
    sound.clipped = w.clipped;
    sound.peak = w.resampled ? w.rounded_peak : w.peak;
    sound.peak_level = o.fit ? std::max<std::int32_t>(sound.peak, 1) : o.peak_level;
    sound.headroom = headroom_percent(sound.peak, sound.peak_level);
    sound.scale = o.fit ? sound.peak_level / 32768.0 : 1.0;
    sound.samples = w.count;
    if (!w.measuring)
        begin_measures(w, sound.rate);
    if (w.coding)
        add_trial(w.now, nullptr, 0, true);
    w.meters.reset();  // every block measured, the thread ended
    w.now.meters = nullptr;
    const double signal = end_band(w.signal);
    // Measured through every coder of a byte a sample, as asked and, for
    // the hint, fitted to the sound's own peak; the bank's coder kept, or
    // with -c auto the one that plays best.
    trial kept;
    trial_figures figures;
    if (w.coding) {
        figures = end_trial(w.now, signal);
        std::swap(kept, w.now);
        if (sound.forced) {
            // Read again for the budget: its figures of every coder are known.
            sound.coding = sound.forced;
        } else {
            sound.coding = o.coding;
            sound.snrs.clear();
            sound.fit_snrs.clear();
            for (const codec* c : codecs())
                sound.snrs.push_back(c == o.coding ? figures.snr : std::nan(""));
        }
    } else {
        measure_coders(sound, w, signal, o, kept, figures);
    }
    codes.swap(kept.codes);
    sound.start = kept.state.start;
    sound.snr = figures.snr;
    sound.pause = figures.pause;
    sound.clipped += kept.state.clipped;
    sound.codes_clipped = kept.state.clipped;
    sound.bytes = code_bytes(*sound.coding, sound.samples);
    if (keep)
        keep->decoded = std::move(kept.decoded);
    return true;
}
