// The bank's report page and its previews: pictures in inline SVG, sound
// in WAVE data URIs, no script and nothing fetched.
#include "bank/report.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bank/files.h"
#include "bank/parallel.h"
#include "bank/sound.h"
#include "codec/byte_law.h"
#include "core/diagnostics.h"
#include "emit/c_text.h"
#include "wave/writer.h"

void append_tenths(std::string& s, double v)
{
    // A value of at most 14 digits, not negative (nor -0), whose tenths
    // are a whole number of 53 bits: t = floor(10 v) and the side of the
    // half between t and t + 1 are found exactly, as each fma is one
    // rounding of the exact difference, which keeps its sign and is 0
    // only when it is.  A tie goes to the even tenth, as printf's does.
    if (std::signbit(v) || !(v < 1e14)) {
        char text[512];
        std::snprintf(text, sizeof text, "%.1f", v);
        s += text;
        return;
    }
    auto t = static_cast<std::int64_t>(v * 10);
    while (t > 0 && std::fma(v, 10, -static_cast<double>(t)) < 0)
        --t;
    while (std::fma(v, 10, -static_cast<double>(t + 1)) >= 0)
        ++t;
    const double half = std::fma(v, 20, -static_cast<double>(2 * t + 1));
    if (half > 0 || (half == 0 && t % 2 == 1))
        ++t;
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = static_cast<char>('0' + t % 10);
    *--p = '.';
    t /= 10;
    do {
        *--p = static_cast<char>('0' + t % 10);
        t /= 10;
    } while (t > 0);
    s.append(p, static_cast<std::size_t>(end - p));
}

namespace {

// Columns of a waveform picture: a longer sound is drawn from the lowest
// and highest value of each column, so that the page stays small.
constexpr std::size_t columns = 600;
constexpr int picture_height = 100;

// Text for the page: printable ASCII as it is but for the five that HTML
// gives a meaning, well-formed UTF-8 as it is, every other byte as \xHH.
std::string html(const std::string& bytes)
{
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
        case '&': s += "&amp;"; continue;
        case '<': s += "&lt;"; continue;
        case '>': s += "&gt;"; continue;
        case '"': s += "&quot;"; continue;
        case '\'': s += "&#39;"; continue;
        default: break;
        }
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
            continue;
        }
        const std::size_t more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        bool whole = more > 0 && i + more < bytes.size();
        std::uint32_t point = c & (0x3F >> more);
        for (std::size_t k = 1; whole && k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            whole = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        // A character HTML takes as text: the shortest form, no surrogate,
        // nothing past U+10FFFF, no C1 control, no noncharacter.
        static const std::uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        whole = whole && point >= least[more] && !(point >= 0xD800 && point <= 0xDFFF) && point <= 0x10FFFF &&
                !(point >= 0x80 && point <= 0x9F) && !(point >= 0xFDD0 && point <= 0xFDEF) &&
                (point & 0xFFFE) != 0xFFFE;
        if (whole) {
            s += bytes.substr(i, more + 1);
            i += more;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        s += hex;
    }
    return s;
}

std::string base64(const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t n = bytes.size(), whole = n / 3 * 3;
    std::string s((n + 2) / 3 * 4, '=');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    char* out = &s[0];
    for (std::size_t i = 0; i < whole; i += 3, out += 4) {
        const std::uint32_t v = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
        out[0] = digits[v >> 18];
        out[1] = digits[(v >> 12) & 63];
        out[2] = digits[(v >> 6) & 63];
        out[3] = digits[v & 63];
    }
    if (whole < n) {
        const std::uint32_t v = std::uint32_t{in[whole]} << 16 | (whole + 1 < n ? std::uint32_t{in[whole + 1]} << 8 : 0);
        out[0] = digits[v >> 18];
        out[1] = digits[(v >> 12) & 63];
        if (whole + 1 < n)
            out[2] = digits[(v >> 6) & 63];
    }
    return s;
}

// The head of a mono WAVE file of n samples of bits (8 or 16), room made
// for them.
std::string wave_start(std::uint32_t rate, int bits, std::uint64_t n)
{
    const std::uint64_t bytes = static_cast<std::uint64_t>(bits / 8);
    unsigned char header[wave_header_size];
    wave_header(header, rate, static_cast<std::uint32_t>(n * bytes), bits);
    std::string s(reinterpret_cast<const char*>(header), sizeof header);
    s.reserve(static_cast<std::size_t>(sizeof header + n * bytes));
    return s;
}

// A sample of such a file, little-endian.
void append_sample(std::string& s, int bits, std::int32_t sample)
{
    const auto v = static_cast<std::uint16_t>(sample);
    s += static_cast<char>(v & 0xFF);
    if (bits == 16)
        s += static_cast<char>(v >> 8);
}

std::string number(double v, int decimals = 1)
{
    if (decimals == 1) {
        std::string s;
        append_tenths(s, v);
        return s;
    }
    char s[32];
    std::snprintf(s, sizeof s, "%.*f", decimals, v);
    return s;
}

// Appends the height of a value on the 16-bit scale in a waveform picture.
// The height of a value in a picture whose top and bottom are +-range.
void append_height(std::string& s, double v, double range)
{
    const double half = picture_height / 2.0;
    append_tenths(s, half - std::max(-range, std::min(range, v)) * (half - 2) / range);
}

std::string height(double v, double range)
{
    std::string s;
    append_height(s, v, range);
    return s;
}

// The range a picture of lows and highs is drawn at: the largest
// magnitude among them, at least 1, so that a quiet sound fills it.
double range_of(const std::vector<std::int16_t>& low, const std::vector<std::int16_t>& high)
{
    int most = 1;
    for (std::size_t i = 0; i < low.size(); ++i)
        most = std::max({most, -static_cast<int>(low[i]), static_cast<int>(high[i])});
    return most;
}

// A range in words: its magnitude on the 16-bit scale and in dBFS.
std::string range_text(double range)
{
    return "&plusmn;" + std::to_string(static_cast<long>(range)) + " (" + number(20 * std::log10(range / 32768)) +
           " dBFS)";
}

// A series drawn: one point per column and, for a sound longer than the
// picture, its highs forth and its lows back, a band; the points drawn
// are added to points.
std::string series(const std::vector<std::int16_t>& low, const std::vector<std::int16_t>& high, bool band,
                   const char* style, double range, std::size_t& points)
{
    const std::size_t n = low.size();
    const double step = n > 1 ? static_cast<double>(columns - 1) / static_cast<double>(n - 1) : 0;
    // The places across, "x,", the same for every picture of n columns:
    // written once a thread for the last n.
    static thread_local std::size_t across_of = 0;
    static thread_local std::vector<std::string> across;
    if (across_of != n || across.size() != n) {
        across.assign(n, std::string());
        for (std::size_t i = 0; i < n; ++i) {
            append_tenths(across[i], static_cast<double>(i) * step);
            across[i] += ',';
        }
        across_of = n;
    }
    std::string s = band ? "<polygon " : "<polyline ";
    s += std::string(style) + " points=\"";
    s.reserve(s.size() + (band ? 2 : 1) * n * 12);
    auto point = [&](std::size_t i, std::int16_t v) {
        s += across[i];
        append_height(s, v, range);
        s += ' ';
    };
    for (std::size_t i = 0; i < n; ++i)
        point(i, high[i]);
    if (band)
        for (std::size_t i = n; i-- > 0;)
            point(i, low[i]);
    points += band ? 2 * n : n;
    if (n > 0)
        s.pop_back();
    return s + "\"/>";
}

// The sound before coding and as played, drawn at the sound's own range,
// and below it the coding error at its own.
std::string waveform(const sound_view& v, const bank_row& sound)
{
    const bool band = v.length > columns;
    const double range = std::max(range_of(v.before_low, v.before_high), range_of(v.played_low, v.played_high));
    std::size_t points = 0;
    std::string shapes = series(v.before_low, v.before_high, band,
                                band ? "class=\"before\"" : "class=\"before-line\"", range, points);
    shapes += series(v.played_low, v.played_high, band, "class=\"played\"", range, points);
    const double step = v.clipped.size() > 1 ? static_cast<double>(columns - 1) / static_cast<double>(v.clipped.size() - 1) : 0;
    for (std::size_t i = 0; i < v.clipped.size(); ++i)
        if (v.clipped[i])
            shapes += "<line class=\"clip\" x1=\"" + number(static_cast<double>(i) * step) + "\" x2=\"" +
                      number(static_cast<double>(i) * step) + "\" y1=\"0\" y2=\"" + std::to_string(picture_height) +
                      "\"/>";
    // The peak level, where it falls within the picture.
    const double level = std::min<double>(sound.peak_level, 32768);
    if (level <= range)
        for (double y : {level, -level})
            shapes += "<line class=\"level\" x1=\"0\" x2=\"" + std::to_string(columns - 1) + "\" y1=\"" +
                      height(y, range) + "\" y2=\"" + height(y, range) + "\"/>";
    const std::string box = "viewBox=\"0 0 " + std::to_string(columns) + " " + std::to_string(picture_height) + "\"";
    std::string s = "<svg class=\"wave\" " + box + " data-points=\"" + std::to_string(points) +
                    "\" role=\"img\" aria-label=\"waveform of " + html(sound.name) + "\">" + shapes + "</svg>\n";
    s += "<p class=\"note\">the sound, top to bottom " + range_text(range) + "; below, the coding error";
    if (v.error_low.empty())
        return s + "</p>\n";
    const double error_range = range_of(v.error_low, v.error_high);
    std::size_t error_points = 0;
    const std::string error = series(v.error_low, v.error_high, band, band ? "class=\"error\"" : "class=\"error-line\"",
                                     error_range, error_points);
    return s + ", top to bottom " + range_text(error_range) + "</p>\n<svg class=\"error-wave\" " + box +
           " data-points=\"" + std::to_string(error_points) + "\" role=\"img\" aria-label=\"coding error of " +
           html(sound.name) + "\">" + error + "</svg>\n";
}

std::string table_description(const bank_options& o)
{
    const std::string type = dac_c_type(o.out);
    if (o.out.levels)
        return "levels 0 to " + std::to_string(o.out.levels) + " of a PWM (" + type + ")";
    if (o.out.bits)
        return "the levels of a DAC of " + std::to_string(o.out.bits) + " bits (" + type + ")";
    return "signed 16-bit samples (" + type + ")";
}

// The decoding table of each coder the bank uses: the level of each code,
// codes across.
std::string table_curve(const bank_options& o, const std::vector<const codec*>& coders)
{
    std::string curves;
    for (const codec* c : coders) {
        long level[256];
        decoding_levels(*c, table_peak(o), o.out, level);
        const auto [lo, hi] = std::minmax_element(level, level + 256);
        const double span = std::max<double>(1, static_cast<double>(*hi - *lo));
        std::string points;
        for (int k = 0; k < 256; ++k)
            points += (k ? " " : "") + std::to_string(k) + "," +
                      number(98 - static_cast<double>(level[static_cast<std::size_t>(k)] - *lo) * 96 / span);
        curves += "<svg class=\"curve\" viewBox=\"0 0 256 100\" data-points=\"256\" role=\"img\" aria-label=\"decoding "
                  "table\"><polyline class=\"played\" points=\"" + points + "\"/></svg>\n" +
                  "<p class=\"note\">" + (coders.size() > 1 ? html(c->title) + ": " : std::string()) +
                  "code 0 to 255 across; level " + std::to_string(*lo) + " to " + std::to_string(*hi) + " up</p>\n";
    }
    return curves;
}

// The rates at which Chromium's audio element plays WAVE data; outside
// them the player stays dead and silent about why.
constexpr std::uint32_t lowest_player_rate = 3000, highest_player_rate = 768000;

// How many times the page's players repeat each sample of a sound at
// rate so that a browser plays it: 1 within the players' rates; below,
// the fewest that bring the rate to the lowest, which keeps every sample
// as the chip plays it, the pitch and the length; 0 above, where the page
// has no player.  Keeping every k-th sample instead would fold what lies
// above the lower rate's half into what is heard, which the chip does not
// play, and would seldom give a whole rate, so neither the pitch nor the
// length would be the sound's.
std::uint32_t page_repeat(std::uint32_t rate)
{
    if (rate == 0 || rate > highest_player_rate)
        return 0;
    return rate >= lowest_player_rate ? 1 : (lowest_player_rate + rate - 1) / rate;
}

// The most samples a player of the page holds, its repeats counted: a
// long sound's players hold its first part, so that the page, and what the
// run keeps for it, stay a bounded size per sound (4 MiB of 16-bit
// samples: 43 s at 48 kHz, 262 s at 8 kHz).
#if defined(KESTREL_FUZZ_STREAMS)
// Fuzzing: a few thousand, so that small inputs reach the bound and each
// run stays quick.
constexpr std::uint64_t page_samples = 1 << 12;
#else
constexpr std::uint64_t page_samples = 1 << 21;
#endif

// How many samples of a sound of length samples at rate the players hold.
std::uint64_t heard_samples(std::uint64_t length, std::uint32_t rate)
{
    const std::uint32_t repeat = page_repeat(rate);
    return repeat == 0 ? 0 : std::min(length, page_samples / repeat);
}

// A WAVE file of bits (8 or 16) at rate, each sample repeated times, at
// rate * repeat.
std::string repeated(const std::string& wave, int bits, std::uint32_t rate, std::uint32_t repeat)
{
    if (repeat == 1 || wave.size() < wave_header_size)
        return wave;
    const std::size_t size = static_cast<std::size_t>(bits / 8), n = (wave.size() - wave_header_size) / size;
    unsigned char header[wave_header_size];
    wave_header(header, rate * repeat, static_cast<std::uint32_t>(n * size * repeat), bits);
    std::string s(sizeof header + n * size * repeat, '\0');
    std::copy(header, header + sizeof header, s.begin());
    char* out = &s[sizeof header];
    for (std::size_t i = 0; i < n; ++i)
        for (std::uint32_t r = 0; r < repeat; ++r, out += size)
            std::copy_n(wave.data() + wave_header_size + i * size, size, out);
    return s;
}

// data-samples / data-rate is how long the player lasts in seconds, whatever
// rate it plays at.
std::string player(const std::string& wave, int bits, std::uint64_t length, std::uint32_t rate,
                   const std::string& what)
{
    // The length in the caption: a browser's player shows 0:00 for a sound
    // under a second.
    return "<figure><figcaption>" + what + ", " + number(static_cast<double>(length) / rate, 3) +
           " s</figcaption><audio controls preload=\"metadata\" data-samples=\"" +
           std::to_string(length) + "\" data-rate=\"" + std::to_string(rate) + "\" src=\"data:audio/wav;base64," +
           base64(repeated(wave, bits, rate, page_repeat(rate))) + "\"></audio></figure>\n";
}

// What the page says beside the players of a sound at rate that a browser
// does not play as it is, or of which they hold only the first part; empty
// for one they play whole as it is.
std::string player_note(std::uint32_t rate, std::uint64_t length, std::uint64_t heard)
{
    const std::uint32_t repeat = page_repeat(rate);
    const std::string part =
        heard < length && repeat > 0
            ? "<p class=\"note\">the players hold its first " + number(static_cast<double>(heard) / rate, 3) +
                  " s of " + number(static_cast<double>(length) / rate, 3) +
                  " s, to keep the page small; --preview writes it whole</p>\n"
            : std::string();
    if (repeat == 1)
        return part;
    if (repeat == 0)
        return "<p class=\"note\">no player: the bank plays it at " + std::to_string(rate) +
               " Hz, above the " + std::to_string(highest_player_rate) +
               " Hz a browser plays; --preview writes it at its rate for a player of your own</p>\n";
    return "<p class=\"note\">played at " + std::to_string(rate * repeat) + " Hz, each sample repeated " +
           std::to_string(repeat) + " times: the bank plays it at " + std::to_string(rate) + " Hz, below the " +
           std::to_string(lowest_player_rate) + " Hz a browser plays</p>\n" + part;
}

// A sound's colour in the flash bar and beside its name in the table.
std::string colour_of(std::size_t k)
{
    return "hsl(" + std::to_string(k * 47 % 360) + ",55%,60%)";
}

std::string figures_row(const bank_row& s, std::size_t k, bool marked)
{
    return "<tr><td><span class=\"swatch\" style=\"background:" + colour_of(k) + "\"></span><a href=\"#" +
           html(s.name) + "\">" + html(s.name) + "</a></td><td>" + html(s.file) +
           "</td><td>" + html(s.coder) + "</td><td>" + std::to_string(s.input_rate) + " &rarr; " + std::to_string(s.rate) + "</td><td>" +
           std::to_string(s.bytes) + "</td><td>" + number(s.seconds, 3) + "</td><td>" + std::to_string(s.peak) +
           "</td><td>" + std::to_string(s.headroom) + "%</td><td>" + std::to_string(s.clipped) + "</td><td>" +
           snr_text(s.snr) + "</td><td>" + pause_text(s.pause) + "</td>" +
           (marked ? "<td>" + mark_text(s) + "</td>" : std::string()) + "</tr>\n";
}

const char* const style =
    "body{font:15px/1.4 system-ui,sans-serif;margin:1.5em auto;max-width:62em;padding:0 1em;color:#222}"
    "h1{font-size:1.5em}h2{font-size:1.15em;margin:1.6em 0 .3em}code{font-size:.9em}"
    "table{border-collapse:collapse}td,th{padding:.15em .6em;text-align:right;border-bottom:1px solid #ddd;white-space:nowrap}"
    "td:nth-child(-n+2),th:nth-child(-n+2){text-align:left}"
    ".bar{display:flex;height:1.4em;border:1px solid #888;margin:.4em 0}.bar span{display:block;height:100%}"
    ".wave{width:100%;height:auto;background:#fafafa;border:1px solid #ccc}"
    ".curve{width:20em;height:8em;background:#fafafa;border:1px solid #ccc}"
    ".before{fill:#bbb;stroke:none}.before-line{fill:none;stroke:#999;stroke-width:2}"
    ".error-wave{width:100%;height:auto;max-height:6em;background:#fafafa;border:1px solid #ccc;border-top:0}"
    ".error{fill:#7a4;stroke:none}.error-line{fill:none;stroke:#7a4;stroke-width:1}"
    ".played{fill:none;stroke:#c40;stroke-width:1}.clip{stroke:#e00;stroke-width:1;opacity:.6}"
    ".level{stroke:#26a;stroke-dasharray:4 3;stroke-width:1}.note{color:#666;font-size:.9em;margin:.2em 0}"
    "figure{display:inline-block;margin:.3em 1.5em .3em 0}figcaption{font-size:.9em;color:#444}"
    ".key span{display:inline-block;width:1em;height:.7em;margin:0 .3em 0 1em}"
    ".swatch{display:inline-block;width:.8em;height:.8em;margin-right:.4em}.mark{color:#b00;font-weight:bold}";

// What the page calls the sound as played.
std::string chip_text(const bank_options& o)
{
    return o.out.levels ? "as the chip plays it (PWM, 0 to " + std::to_string(o.out.levels) + ")"
           : o.out.bits ? "as the chip plays it (" + std::to_string(o.out.bits) + "-bit DAC)"
                        : std::string("as the chip plays it");
}

}  // namespace

namespace {

// The samples kept of a sound, a block at a time, to the end: each block's
// values before coding, clipped marks and decoded samples, and where it
// starts; false (errno set) when they could not be read back.
template <typename Take>
bool each_block(const sound_values& v, Take take)
{
    constexpr std::size_t block = 1 << 16;
    const std::uint64_t n = v.decoded.size / 2;
    std::vector<std::int16_t> before(block), decoded(block);
    std::vector<unsigned char> clipped(block);
    for (std::uint64_t at = 0; at < n; at += block) {
        const auto m = static_cast<std::size_t>(std::min<std::uint64_t>(block, n - at));
        if (!read_spill(v.before, at * 2, before.data(), m * 2) || !read_spill(v.clipped, at, clipped.data(), m) ||
            !read_spill(v.decoded, at * 2, decoded.data(), m * 2))
            return false;
        take(at, m, before.data(), clipped.data(), decoded.data());
    }
    return true;
}

}  // namespace

bool write_preview(std::FILE* out, const sound_values& v, const bank_options& o, std::uint32_t rate)
{
    const int bits = dac_sample_bits(o.out);
    unsigned char header[wave_header_size];
    wave_header(header, rate, static_cast<std::uint32_t>(v.decoded.size / 2 * static_cast<std::uint64_t>(bits / 8)),
                bits);
    std::fwrite(header, 1, sizeof header, out);
    std::string bytes;
    return each_block(v, [&](std::uint64_t, std::size_t m, const std::int16_t*, const unsigned char*,
                             const std::int16_t* decoded) {
        bytes.clear();
        for (std::size_t i = 0; i < m; ++i)
            append_sample(bytes, bits, dac_wave_sample(o.out, decoded[i]));
        std::fwrite(bytes.data(), 1, bytes.size(), out);
    });
}

bool view_sound(sound_view& view, const sound_values& v, const bank_options& o, double scale, std::uint32_t rate)
{
    const std::uint64_t n = v.decoded.size / 2;
    view.length = n;
    view.heard = heard_samples(n, rate);
    const int bits = dac_sample_bits(o.out);
    view.played_wave = wave_start(rate, bits, view.heard);
    view.before_wave = wave_start(rate, 16, view.heard);
    const auto cols = static_cast<std::size_t>(std::min<std::uint64_t>(n, columns));
    view.before_low.assign(cols, 32767);
    view.before_high.assign(cols, -32768);
    view.played_low = view.before_low;
    view.played_high = view.before_high;
    view.error_low = view.before_low;
    view.error_high = view.before_high;
    view.clipped.assign(cols, false);
    return each_block(v, [&](std::uint64_t at, std::size_t m, const std::int16_t* before,
                             const unsigned char* clipped, const std::int16_t* decoded) {
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint64_t k = at + i;
            // With -f the chip plays the codes at full scale: the sound
            // before coding is heard at that loudness too, so that the two
            // compare.
            if (k < view.heard) {
                append_sample(view.played_wave, bits, dac_wave_sample(o.out, decoded[i]));
                append_sample(view.before_wave, 16, static_cast<std::int32_t>(
                                                        std::max(-32768.0, std::min(32767.0, std::round(before[i] / scale)))));
            }
            const auto c = static_cast<std::size_t>(n <= columns ? k : k * columns / n);
            const std::int16_t b = before[i];
            const auto p = static_cast<std::int16_t>(std::max(
                -32768.0, std::min(32767.0, std::round(dac_played(o.out, dac_level(o.out, decoded[i])) * scale))));
            view.before_low[c] = std::min(view.before_low[c], b);
            view.before_high[c] = std::max(view.before_high[c], b);
            view.played_low[c] = std::min(view.played_low[c], p);
            view.played_high[c] = std::max(view.played_high[c], p);
            const auto e = static_cast<std::int16_t>(std::max(-32768, std::min(32767, p - static_cast<int>(b))));
            view.error_low[c] = std::min(view.error_low[c], e);
            view.error_high[c] = std::max(view.error_high[c], e);
            if (clipped[i])
                view.clipped[c] = true;
        }
    });
}

std::string report_head(const std::vector<std::string>& command, const bank_options& o,
                        const std::vector<bank_row>& sounds, std::uint64_t code_bytes, std::uint64_t table_bytes,
                        std::uint64_t decoding, const std::vector<std::string>& hints)
{
    bool marked = false;
    for (const bank_row& s : sounds)
        marked = marked || !mark_text(s).empty();
    std::string line;
    for (const std::string& arg : command)
        line += (line.empty() ? "" : " ") + shell_word(arg);
    const std::uint64_t total = code_bytes + table_bytes;
    const double whole = static_cast<double>(std::max<std::uint64_t>({total, o.flash, 1}));

    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Sound bank " +
                       html(o.prefix) + "</title>\n<style>" + style + "</style>\n</head>\n<body>\n<h1>Sound bank " +
                       html(o.prefix) + "</h1>\n";
    page += "<p>Made by <code>" + html(line) + "</code></p>\n<table class=\"about\">\n";
    page += "<tr><th>coder</th><td>" +
            (o.choose ? std::string("for each sound the coder that plays it best (-c auto)") : std::string(o.coding->title)) +
            (o.invert ? ", inverted" : "") + "</td></tr>\n";
    page += "<tr><th>peak level</th><td>" +
            (o.fit ? std::string("each sound's own peak (-f)") : std::to_string(o.peak_level)) + "</td></tr>\n";
    page += "<tr><th>decoding table</th><td>" + table_description(o) + "</td></tr>\n";
    page += "<tr><th>rate</th><td>" +
            (o.rate ? std::to_string(o.rate) + " Hz" : std::string("each sound at its own")) + "</td></tr>\n";
    page += "<tr><th>flash</th><td>" + std::to_string(total) + " bytes: " + std::to_string(code_bytes) +
            " of codes, " + std::to_string(table_bytes - decoding) + " of the sound table, " +
            std::to_string(decoding) + " of the decoding table" +
            (o.flash ? ", of a budget of " + std::to_string(o.flash) : std::string()) + "</td></tr>\n</table>\n";

    // Each sound's share of the flash, then the tables'; with a budget, the
    // bar is the budget.
    page += "<div class=\"bar\" role=\"img\" aria-label=\"flash\">";
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        const std::uint64_t bytes = std::max<std::uint64_t>(sounds[k].bytes, 1);
        page += "<span style=\"width:" + number(100.0 * static_cast<double>(bytes) / whole, 3) +
                "%;background:" + colour_of(k) + "\" title=\"" + html(sounds[k].name) +
                ": " + std::to_string(bytes) + " bytes\"></span>";
    }
    page += "<span style=\"width:" + number(100.0 * static_cast<double>(table_bytes) / whole, 3) +
            "%;background:#555\" title=\"tables: " + std::to_string(table_bytes) + " bytes\"></span></div>\n";
    page += "<p class=\"note\">" +
            (o.flash ? "the bar is the budget of " + std::to_string(o.flash) + " bytes, " +
                           number(100.0 * static_cast<double>(total) / static_cast<double>(o.flash)) + "% used; "
                     : std::string()) +
            "each sound's codes in its colour, as in the table below, the tables in grey</p>\n";

    page += "<h2>Sounds</h2>\n<table class=\"sounds\">\n<tr><th>sound</th><th>file</th><th>coder</th><th>rate Hz</th>"
            "<th>bytes</th><th>seconds</th><th>peak</th><th>headroom</th><th>clipped</th><th>SNR dB</th>"
            "<th>pause dB</th>" + std::string(marked ? "<th>mark</th>" : "") + "</tr>\n";
    for (std::size_t k = 0; k < sounds.size(); ++k)
        page += figures_row(sounds[k], k, marked);
    page += "</table>\n";
    if (!hints.empty()) {
        page += "<h2>Hints</h2>\n<ul class=\"hints\">\n";
        for (const std::string& h : hints)
            page += "<li>" + html(h) + "</li>\n";
        page += "</ul>\n";
    }
    std::vector<const codec*> coders;
    for (const codec* c : codecs())
        for (const bank_row& s : sounds)
            if (s.coder == c->name && c->table) {
                coders.push_back(c);
                break;
            }
    if (coders.empty() && o.coding->table)
        coders.push_back(o.coding);
    page += "<h2>Decoding table</h2>\n" + table_curve(o, coders);
    for (const codec* c : codecs())
        for (const bank_row& s : sounds)
            if (s.coder == c->name && !c->table) {
                page += "<p class=\"note\">" + html(c->title) +
                        ": no table of levels; the chip decodes the samples as it plays, each sent to the DAC by "
                        "the table's rule</p>\n";
                break;
            }
    page += "<p class=\"key\"><span style=\"background:#bbb\"></span>before coding<span "
            "style=\"background:#c40\"></span>" + chip_text(o) + "<span style=\"background:#e00\"></span>clipped<span "
            "style=\"background:#26a\"></span>peak level</p>\n";
    return page;
}

namespace {

const char page_end[] = "</body>\n</html>\n";
constexpr std::size_t page_end_size = sizeof page_end - 1;

// Where each section goes in the page after a head of head bytes, and
// where the page ends.
std::vector<std::uint64_t> section_places(const report_sections& r, std::uint64_t head)
{
    std::vector<std::uint64_t> to(r.places.size() + 1, head);
    for (std::size_t k = 0; k < r.places.size(); ++k)
        to[k + 1] = to[k] + r.places[k].size;
    return to;
}

// Section k's bytes from at, n of them, into into; false when fewer are
// there.
bool read_section(const report_sections& r, std::size_t k, std::uint64_t at, char* into, std::size_t n)
{
    const report_sections::place& p = r.places[k];
    if (p.fd >= 0)
        return read_at(p.fd, into, n, p.at + at);
    std::copy_n(r.held[k].data() + at, n, into);
    return true;
}

}  // namespace

bool same_page(const std::string& head, const report_sections& sections, const std::string& path, unsigned threads)
{
    if (sections.error != 0)
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const std::vector<std::uint64_t> to = section_places(sections, head.size());
    struct stat st;
    std::atomic<bool> same{fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                           static_cast<std::uint64_t>(st.st_size) == to.back() + page_end_size};
    auto same_as = [&](const char* bytes, std::size_t size, std::uint64_t at) {
        std::vector<char> there(size);
        return read_at(fd, there.data(), size, at) && std::memcmp(there.data(), bytes, size) == 0;
    };
    // The head, the end and each section compared at their places at once.
    const std::size_t n = sections.places.size();
    in_parallel(same ? n + 2 : 0, threads, [&](std::size_t i) {
        if (!same)
            return;
        const report_sections::place* p = i < n ? &sections.places[i] : nullptr;
        const bool equal = i == n       ? same_as(head.data(), head.size(), 0)
                           : i == n + 1 ? same_as(page_end, page_end_size, to[n])
                           : p->fd >= 0 ? same_range(p->fd, p->at, fd, to[i], p->size)
                                        : same_as(sections.held[i].data(), sections.held[i].size(), to[i]);
        if (!equal)
            same = false;
    });
    close(fd);
    return same;
}

bool write_report_page(std::FILE* out, const std::string& head, report_sections& sections)
{
    std::fwrite(head.data(), 1, head.size(), out);
    bool read = sections.error == 0;
    errno = sections.error;
    // The sections gathered a MiB at a time, written at once: as quick as
    // the kernel's copy file to file, and on any file system.
    std::vector<char> block(std::size_t{1} << 20);
    std::size_t filled = 0;
    for (std::size_t k = 0; read && k < sections.places.size(); ++k)
        for (std::uint64_t at = 0; read && at < sections.places[k].size;) {
            const auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>(block.size() - filled, sections.places[k].size - at));
            read = read_section(sections, k, at, block.data() + filled, n);
            if (!read && errno == 0)
                errno = EIO;
            at += n;
            filled += n;
            if (filled == block.size() || (k + 1 == sections.places.size() && at == sections.places[k].size)) {
                std::fwrite(block.data(), 1, filled, out);
                filled = 0;
            }
        }
    std::fputs(page_end, out);
    return read;
}

std::string report_section(const bank_options& o, const bank_row& s, const sound_view& v)
{
    const std::string chip = chip_text(o);
    const std::string mark = mark_text(s);
    std::string page = "<section id=\"" + html(s.name) + "\">\n<h2>" + html(s.name) +
                       (mark.empty() ? std::string() : " <span class=\"mark\">" + mark + "</span>") +
                       "</h2>\n<p class=\"note\">" + html(s.file) + ": " + number(s.seconds, 3) + " s, " +
                       std::to_string(s.samples) + " samples at " + std::to_string(s.rate) + " Hz, peak " +
                       std::to_string(s.peak) + ", " + std::to_string(s.clipped) + " clipped, SNR " + snr_text(s.snr) +
                       " dB</p>\n";
    page += waveform(v, s);
    if (v.length > 0) {
        if (page_repeat(s.rate) > 0) {
            page += player(v.before_wave, 16, v.heard, s.rate, "before coding");
            page += player(v.played_wave, dac_sample_bits(o.out), v.heard, s.rate, chip);
        }
        page += player_note(s.rate, v.length, v.heard);
        if (o.fit && page_repeat(s.rate) > 0)
            page += "<p class=\"note\">both at full scale, as the chip plays the codes of -f (" + html(o.prefix) +
                    "_RESTORE_LEVEL plays each sound at its own loudness)</p>\n";
    }
    page += "</section>\n";
    return page;
}

void begin_sections(report_sections& r, std::size_t sounds, const std::string& folder)
{
    drop_sections(r);
    r.places.assign(sounds, {});
    r.held.assign(sounds, std::string());
    r.folder = folder;
}

void add_section(report_sections& r, section_file& own, std::size_t k, const std::string& section)
{
    if (!own.tried) {
        own.tried = true;
        own.fd = unnamed_file(r.folder);
        const std::lock_guard<std::mutex> hold(r.lock);
        if (own.fd >= 0)
            r.files.push_back(own.fd);
    }
    if (own.fd < 0) {
        r.held[k] = section;
        r.places[k] = {-1, 0, section.size()};
        return;
    }
    r.places[k] = {own.fd, own.end, section.size()};
    for (std::size_t done = 0; done < section.size();) {
        const ssize_t n = write(own.fd, section.data() + done, section.size() - done);
        if (n <= 0) {
            const std::lock_guard<std::mutex> hold(r.lock);
            r.error = n < 0 ? errno : EIO;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    own.end += section.size();
}

void drop_sections(report_sections& r)
{
    for (const int fd : r.files)
        close(fd);
    r.files.clear();
    r.places.clear();
    r.held.clear();
    r.error = 0;
}

std::thread close_later(report_sections& r)
{
    std::vector<int> files;
    files.swap(r.files);
    drop_sections(r);
    if (files.empty())
        return std::thread();
    auto close_all = [](std::vector<int> fds) {
        for (const int fd : fds)
            close(fd);
    };
    try {
        return std::thread(close_all, files);
    } catch (const std::system_error&) {
        close_all(files);
        return std::thread();
    }
}
