// kestrel-bank's table of what each sound became, on standard output, and
// the hint that follows it.
#include "bank/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/diagnostics.h"

// Turns the record of each sound into a row, prints the rows as a table, and draws advice from the
// same records. Control runs one way: summary_row copies a record's figures, print_bank_report
// measures the columns and prints, and bank_hints builds lines that print_bank_hint writes out.
// The clipped mark and the clipping advice both ask clips_badly, so the table and the hints agree
// on which sounds clip. No state is kept between calls, and a NaN level is shown as a dash.
bank_row summary_row(const sound_record& s)
{
    // The values stand in the order bank_row declares its fields, so a field moved there must move
    // here too. A record without a coder gives an empty name, and a rate of 0 gives 0 seconds
    // instead of a division by zero; 11025 samples at 22050 Hz give 0.5.
    return {s.name, s.file, s.coding ? s.coding->name : "", s.input_rate, s.rate, s.samples, s.bytes,
            s.rate ? static_cast<double>(s.samples) / s.rate : 0.0, s.peak, s.peak_level, s.headroom,
            s.clipped, s.codes_clipped, s.snr, s.pause};
}

std::vector<bank_row> summary_rows(const std::vector<sound_record>& sounds)
{
    std::vector<bank_row> rows;
    for (const sound_record& s : sounds)
        rows.push_back(summary_row(s));
    return rows;
}

std::string snr_text(double snr)
{
    if (std::isnan(snr))
        return "-";
    // Infinity is taken out before the formatting, which would otherwise print it as "inf".
    if (std::isinf(snr))
        return "exact";
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", snr);
    return s;
}

std::string pause_text(double level)
{
    if (std::isnan(level))
        return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", level);
    return s;
}

namespace {

// The name sox writes a quieter copy to: the input's, with -quiet before
// its extension.
std::string quieter_name(const std::string& file)
{
    const std::string::size_type slash = file.rfind('/'), dot = file.rfind('.');
    // A dot counts as an extension's only past the first character of the last path part. In
    // "a.b/c" the dot is at 1 and the slash at 3, so the name becomes "a.b/c-quiet.wav", while
    // "a/b.wav" becomes "a/b-quiet.wav".
    const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return ext ? file.substr(0, dot) + "-quiet" + file.substr(dot) : file + "-quiet.wav";
}

}  // namespace

// The codes' count is part of the whole count, so a larger whole means that some sample left the
// 16-bit range. With 3 and 3 clipped, a peak equal to the peak level is let pass, and a peak one
// above it is not.
bool clips_badly(std::uint64_t clipped, std::uint64_t codes_clipped, std::int32_t peak, std::int32_t peak_level)
{
    // Codes past their ends at the peak level (noise shaping, or a peak on
    // the top code) are off by a level at most.
    return clipped > codes_clipped || (codes_clipped > 0 && peak > peak_level);
}

std::string mark_text(const bank_row& r)
{
    // The finite test keeps silent and exact sounds from being marked. The unrounded figure is
    // compared: 19.96 is shown as 20.0 and still marked weak.
    const bool weak = std::isfinite(r.snr) && r.snr < weak_snr;
    const bool clipped = clips_badly(r.clipped, r.codes_clipped, r.peak, r.peak_level);
    return weak && clipped ? "weak, clipped" : weak ? "weak" : clipped ? "clipped" : "";
}

void print_bank_report(const std::vector<bank_row>& rows, std::uint64_t code_bytes, std::uint64_t table_bytes,
                       std::uint64_t budget)
{
    // The marks' column is there when a sound has one.
    bool marked = false;
    for (const bank_row& r : rows)
        marked = marked || !mark_text(r).empty();
    std::vector<std::string> rates;
    // The widths start at the lengths of the headings, so a column stays aligned when its values
    // are shorter, or when there are no rows.
    std::size_t name_width = 5, file_width = 4, coder_width = 5, rate_width = 7;
    for (const bank_row& r : rows) {
        rates.push_back(std::to_string(r.input_rate) + " -> " + std::to_string(r.rate));
        name_width = std::max(name_width, r.name.size());
        file_width = std::max(file_width, r.file.size());
        coder_width = std::max(coder_width, r.coder.size());
        rate_width = std::max(rate_width, rates.back().size());
    }
    // printf takes the width of a "*" as an int, so a size_t may not be passed there.
    const int nw = static_cast<int>(name_width), fw = static_cast<int>(file_width),
              cw = static_cast<int>(coder_width), rw = static_cast<int>(rate_width);
    std::printf("%-*s  %-*s  %-*s  %-*s  %10s  %8s  %6s  %8s  %8s  %6s  %8s%s\n", nw, "sound", fw, "file", cw, "coder", rw,
                "rate Hz", "bytes", "seconds", "peak", "headroom", "clipped", "SNR dB", "pause dB", marked ? "  mark" : "");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bank_row& r = rows[i];
        const std::string mark = mark_text(r);
        // The widths must match the heading's format: the headroom's 7 digits and its percent sign
        // fill the 8 columns of its title. A row without a mark ends without trailing blanks.
        std::printf("%-*s  %-*s  %-*s  %-*s  %10llu  %8.3f  %6ld  %7ld%%  %8llu  %6s  %8s%s%s\n", nw, r.name.c_str(), fw,
                    r.file.c_str(), cw, r.coder.c_str(), rw, rates[i].c_str(), static_cast<unsigned long long>(r.bytes),
                    r.seconds, static_cast<long>(r.peak), static_cast<long>(r.headroom),
                    static_cast<unsigned long long>(r.clipped), snr_text(r.snr).c_str(), pause_text(r.pause).c_str(),
                    mark.empty() ? "" : "  ", mark.c_str());
    }
    std::printf("%zu sound%s: %llu bytes of codes and %llu of tables, %llu bytes of flash", rows.size(),
                rows.size() == 1 ? "" : "s", static_cast<unsigned long long>(code_bytes),
                static_cast<unsigned long long>(table_bytes),
                static_cast<unsigned long long>(code_bytes + table_bytes));
    if (budget)
        std::printf(" of a budget of %llu", static_cast<unsigned long long>(budget));
    std::printf("\n");
}

void print_bank_hint(const bank_options& o, const std::vector<sound_record>& sounds)
{
    for (const std::string& line : bank_hints(o, sounds))
        std::printf("hint: %s\n", line.c_str());
}

std::vector<std::string> bank_hints(const bank_options& o, const std::vector<sound_record>& sounds)
{
    std::vector<std::string> lines;
    bool other_coders = false;
    for (const sound_record& s : sounds) {
        // A sound whose coder the budget gave keeps it.
        if (s.forced)
            continue;
        // The best of another coder as asked, and of any coder with -f:
        // measured, not guessed.
        double best = s.snr;
        const codec* coder = nullptr;
        bool fit = false;
        // The index k names the same coder in the registry and in both lists, and the size tests
        // allow for a list left empty. NaN fails each comparison. From 30 dB, another coder at 34
        // is taken first, then the sound's own coder with -f at 36 replaces it and clears the
        // coder, so the hint names -f alone.
        for (std::size_t k = 0; k < codecs().size(); ++k) {
            const codec* c = codecs()[k];
            if (c != s.coding && k < s.snrs.size() && s.snrs[k] > best + 1e-9) {
                best = s.snrs[k];
                coder = c;
                fit = false;
            }
            if (k < s.fit_snrs.size() && s.fit_snrs[k] > best + 1e-9) {
                best = s.fit_snrs[k];
                coder = c == s.coding ? nullptr : c;
                fit = true;
            }
        }
        // The comparison is negated so that NaN is dropped too. From 30 dB, a best of 32.9 gives
        // no hint, 33 does, and so does infinity.
        if ((!coder && !fit) || !std::isfinite(s.snr) || !(best >= s.snr + 3))
            continue;
        std::string with = fit ? "-f" : "";
        if (coder)
            with += (with.empty() ? "" : " ") + std::string("-c ") + coder->name;
        std::string line = s.name + (std::isinf(best) ? " plays exactly" : " plays " + snr_text(best) + " dB") +
                           " with " + with + " (now " + snr_text(s.snr) + " dB)";
        // A peak of 16384 under a level of 32768 gives a ratio of 2, about 6 dB louder. The
        // divisor is at least 1, so a peak of 0 cannot divide by zero.
        if (fit) {
            // A peak above the peak level is brought down by -f.
            const double gain = 20 * std::log10(static_cast<double>(s.peak_level) / std::max<std::int32_t>(s.peak, 1));
            char louder[64];
            std::snprintf(louder, sizeof louder, "%.0f", std::fabs(gain));
            // The rounded text is tested, not the gain, so a change that would read as "0 dB" is
            // left out.
            if (std::string(louder) != "0")
                line += "; -f plays it " + std::string(louder) + (gain > 0 ? " dB louder" : " dB quieter") +
                        " unless the player restores its loudness (" + o.prefix + "_RESTORE_LEVEL)";
        }
        lines.push_back(line);
        other_coders = other_coders || coder;
    }
    if (other_coders && !o.choose)
        lines.push_back("-c auto codes each sound with the coder that plays it best");
    // This second walk includes the sounds the first one passed over, since clipping matters
    // whoever chose the coder.
    for (const sound_record& s : sounds)
        if (clips_badly(s.clipped, s.codes_clipped, s.peak, s.peak_level))
            lines.push_back(clipping_advice(s));
    return lines;
}

std::string clipping_advice(const sound_record& s)
{
    const std::string clips = s.name + " clips " + std::to_string(s.clipped) + " sample" + (s.clipped == 1 ? "" : "s");
    // Beyond the 16 bits, where resampling or a float file overshoots: only
    // a lower level keeps them.
    if (s.clipped > s.codes_clipped)
        return clips + " beyond the 16-bit range; lower its level first: sox " + shell_word(s.file, true) + " " +
               shell_word(quieter_name(s.file), true) + " gain -1";
    // Beyond the peak level the codes were made for: a level that holds
    // the peak keeps them.
    if (s.peak > s.peak_level)
        return clips + ": its peak " + std::to_string(s.peak) + " is above the peak level " + std::to_string(s.peak_level) +
               "; give -p " + std::to_string(s.peak) + " or -f";
    // bank_hints does not get here, as clips_badly lets through just the two cases above; another
    // caller gets the plain count.
    return clips;
}
