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
        rows.push_back({s.name, s.file, s.input_rate, s.rate, s.samples, s.bytes,
                        s.rate ? static_cast<double>(s.samples) / s.rate : 0.0, s.peak, s.peak_level, s.headroom,
                        s.clipped, s.snr});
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

void print_bank_report(const std::vector<bank_row>& rows, std::uint64_t code_bytes, std::uint64_t table_bytes,
                       std::uint64_t budget)
{
    std::vector<std::string> rates;
    std::size_t name_width = 5, file_width = 4, rate_width = 7;
    for (const bank_row& r : rows) {
        rates.push_back(std::to_string(r.input_rate) + " -> " + std::to_string(r.rate));
        name_width = std::max(name_width, r.name.size());
        file_width = std::max(file_width, r.file.size());
        rate_width = std::max(rate_width, rates.back().size());
    }
    const int nw = static_cast<int>(name_width), fw = static_cast<int>(file_width),
              rw = static_cast<int>(rate_width);
    std::printf("%-*s  %-*s  %-*s  %10s  %8s  %6s  %8s  %8s  %6s\n", nw, "sound", fw, "file", rw, "rate Hz",
                "bytes", "seconds", "peak", "headroom", "clipped", "SNR dB");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bank_row& r = rows[i];
        const std::string snr = snr_text(r.snr);
        std::printf("%-*s  %-*s  %-*s  %10llu  %8.3f  %6ld  %7ld%%  %8llu  %6s\n", nw, r.name.c_str(), fw,
                    r.file.c_str(), rw, rates[i].c_str(), static_cast<unsigned long long>(r.bytes), r.seconds,
                    static_cast<long>(r.peak), static_cast<long>(r.headroom),
                    static_cast<unsigned long long>(r.clipped), snr.c_str());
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
    const std::string table = o.out.levels ? "this table of levels 0 to " + std::to_string(o.out.levels)
                              : o.out.bits ? "this " + std::to_string(o.out.bits) + "-bit table"
                                           : std::string("signed 16-bit samples");
    for (std::size_t k = 0; k < codecs().size(); ++k) {
        const codec& other = *codecs()[k];
        std::size_t count = 0;
        for (const sound_record& s : sounds)
            count += &other != o.coding && s.snrs[k] >= s.snr + 3;
        if (count == 0)
            continue;
        const std::string codes = std::string(other.noun) + " codes (" +
                                  (*other.option ? other.option : "without " + std::string(o.coding->option)) + ")";
        std::printf("hint: %s would play %zu of %zu sound%s at least 3 dB better through %s\n", codes.c_str(),
                    count, sounds.size(), sounds.size() == 1 ? "" : "s", table.c_str());
    }
}
