// kestrel-bank's table of what each sound became, on standard output, and
// the hint that follows it.
#include "bank/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::vector<bank_row> summary_rows(const std::vector<sound_record>& sounds)
{
    std::vector<bank_row> rows;
    for (const sound_record& s : sounds)
        rows.push_back({s.name, s.file, s.coding ? s.coding->name : "", s.input_rate, s.rate, s.samples, s.bytes,
                        s.rate ? static_cast<double>(s.samples) / s.rate : 0.0, s.peak, s.peak_level, s.headroom,
                        s.clipped, s.snr, s.pause});
    return rows;
}

std::string snr_text(double snr)
{
    if (std::isnan(snr))
        return "-";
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

void print_bank_report(const std::vector<bank_row>& rows, std::uint64_t code_bytes, std::uint64_t table_bytes,
                       std::uint64_t budget)
{
    std::vector<std::string> rates;
    std::size_t name_width = 5, file_width = 4, coder_width = 5, rate_width = 7;
    for (const bank_row& r : rows) {
        rates.push_back(std::to_string(r.input_rate) + " -> " + std::to_string(r.rate));
        name_width = std::max(name_width, r.name.size());
        file_width = std::max(file_width, r.file.size());
        coder_width = std::max(coder_width, r.coder.size());
        rate_width = std::max(rate_width, rates.back().size());
    }
    const int nw = static_cast<int>(name_width), fw = static_cast<int>(file_width),
              cw = static_cast<int>(coder_width), rw = static_cast<int>(rate_width);
    std::printf("%-*s  %-*s  %-*s  %-*s  %10s  %8s  %6s  %8s  %8s  %6s  %8s\n", nw, "sound", fw, "file", cw, "coder", rw,
                "rate Hz", "bytes", "seconds", "peak", "headroom", "clipped", "SNR dB", "pause dB");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bank_row& r = rows[i];
        std::printf("%-*s  %-*s  %-*s  %-*s  %10llu  %8.3f  %6ld  %7ld%%  %8llu  %6s  %8s\n", nw, r.name.c_str(), fw,
                    r.file.c_str(), cw, r.coder.c_str(), rw, rates[i].c_str(), static_cast<unsigned long long>(r.bytes),
                    r.seconds, static_cast<long>(r.peak), static_cast<long>(r.headroom),
                    static_cast<unsigned long long>(r.clipped), snr_text(r.snr).c_str(), pause_text(r.pause).c_str());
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
        if ((!coder && !fit) || !std::isfinite(s.snr) || !(best >= s.snr + 3))
            continue;
        std::string with = fit ? "-f" : "";
        if (coder)
            with += (with.empty() ? "" : " ") + std::string("-c ") + coder->name;
        std::string line = "hint: " + s.name + " plays " + snr_text(best) + " dB with " + with + " (now " +
                           snr_text(s.snr) + " dB)";
        if (fit) {
            char louder[64];
            std::snprintf(louder, sizeof louder, "%.0f",
                          20 * std::log10(static_cast<double>(s.peak_level) / std::max<std::int32_t>(s.peak, 1)));
            line += "; -f plays it " + std::string(louder) + " dB louder unless the player restores its peak level";
        }
        std::printf("%s\n", line.c_str());
        other_coders = other_coders || coder;
    }
    if (other_coders && !o.choose)
        std::printf("hint: -c auto codes each sound with the coder that plays it best\n");
}
