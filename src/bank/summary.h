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
    std::string name, file;
    std::uint32_t input_rate, rate;
    std::uint64_t samples, bytes;
    double seconds;
    std::int32_t peak, peak_level, headroom;
    std::uint64_t clipped;
    double snr;  // dB; NaN for a silent sound, infinity for an exact one
};

std::vector<bank_row> summary_rows(const std::vector<sound_record>& sounds);

// A sound's SNR as the table gives it: one decimal, "exact" or "-".
std::string snr_text(double snr);

// The rows, and a total: the bytes of the codes and of the tables.
void print_bank_report(const std::vector<bank_row>& rows, std::uint64_t code_bytes, std::uint64_t table_bytes,
                       std::uint64_t budget = 0);

// For each other coder of the registry that would play sounds at least
// 3 dB better through the bank's table, how many.
void print_bank_hint(const bank_options& options, const std::vector<sound_record>& sounds);
