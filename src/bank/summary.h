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
    std::uint64_t codes_clipped;  // of them, beyond the range of the codes
    double snr;    // dB; NaN for a silent sound, infinity for an exact one
    double pause;  // dBFS, the loudest pause as played; NaN for none
};

std::vector<bank_row> summary_rows(const std::vector<sound_record>& sounds);
bank_row summary_row(const sound_record& sound);

// The SNR below which a sound is marked weak, in dB: far from what the
// coders give a sound of a normal level.
constexpr double weak_snr = 20;

// Whether a sound clips more than its codes' ends do at the peak level
// (by a level at most): beyond the 16 bits, or beyond the peak level.
bool clips_badly(std::uint64_t clipped, std::uint64_t codes_clipped, std::int32_t peak, std::int32_t peak_level);

// The marks of a sound, as the table and the page give them: "weak" (an
// SNR below weak_snr), "clipped" (clips_badly), both, or none.
std::string mark_text(const bank_row& r);

// What to do for a sound that clips badly, for its hint.
std::string clipping_advice(const sound_record& s);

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

// The hint's lines, without "hint: ", for the table and the page.
std::vector<std::string> bank_hints(const bank_options& options, const std::vector<sound_record>& sounds);
