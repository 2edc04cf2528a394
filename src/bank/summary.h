// kestrel-bank's table of what each sound became, on standard output, and
// the hint that follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bank/options.h"
#include "bank/sound.h"

// One sound as the table and the report show it.
struct bank_row {
    std::string name, file, coder;
    std::uint32_t input_rate, rate;
    std::uint64_t samples, bytes;
    double seconds;
    std::int32_t peak, peak_level, headroom;
    std::uint64_t clipped;
    double snr;    // dB; NaN for a silent sound, infinity for an exact one
    double pause;  // dBFS, the loudest pause as played; NaN for none
};

std::vector<bank_row> summary_rows(const std::vector<sound_record>& sounds);

// A sound's SNR as the table gives it: one decimal, "exact" or "-".
std::string snr_text(double snr);

// The loudest pause as the table gives it: one decimal, or "-".
std::string pause_text(double level);

// The rows, and a total: the bytes of the codes and of the tables.
void print_bank_report(const std::vector<bank_row>& rows, std::uint64_t code_bytes, std::uint64_t table_bytes,
                       std::uint64_t budget = 0);

// Each sound that another coder, or -f, would play at least 3 dB better
// through the bank's table, with the figure measured and what -f costs.
void print_bank_hint(const bank_options& options, const std::vector<sound_record>& sounds);
