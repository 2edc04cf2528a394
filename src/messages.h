// Every text of the three programs, and the one place that prints them.
// kestrel's standard output carries the console record, byte for byte as
// it has always been; standard error of each program one line for each
// input that failed ("PROGRAM: NAME: REASON"), saying why and, where a
// common tool fixes it, with what, and warnings about a command line read
// in an unexpected way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coder.h"
#include "failure.h"
#include "options.h"

// The name every line on standard error begins with; set first of all.
void set_program_name(const char* name);

// ---- kestrel's console record, on standard output.

void print_banner();
void print_notice();
void print_usage(const char* program);
void print_unknown_option(const char* arg);
// "\nOpening input file: NAME", then " OK.\nOpening output file:  NAME",
// then "  OK\n"; or, after either, "  Unable to open file\n".
void print_opening_input(const char* name);
void print_opening_output(const char* name);
void print_opened();
void print_unable_to_open();
void print_output_is_input();
void print_unexpected_end();
void print_not_riff();
void print_unknown_riff_type();
void print_unknown_format();
void print_no_header();
void print_end_of_file();
void print_chunk(const char* id, std::int32_t size);
void print_format(int bits, int channels);
void print_write_failed();
// The report after a data chunk: its peak, the headroom against the peak
// level, and the output format for linear codes.
void print_report(std::int32_t peak, std::int32_t peak_level, coder coding);

// ---- Standard error.

// Prints "PROGRAM: NAME: REASON"; a fatal reason adds that the run stops.
void print_failure(const std::string& name, const std::string& reason, bool fatal = false);

// Prints "PROGRAM: TEXT", for an error of the run rather than of an input.
void print_error(const std::string& text);

// Prints "PROGRAM: warning: TEXT".
void print_warning(const std::string& text);

// What a run that cannot allocate prints before it ends, with console set
// the console record's line on standard output too.  Allocates nothing.
void print_out_of_memory(bool console);

// Prints "PROGRAM: WHAT" and the usage text to standard error; returns the
// status of a wrong command line.
int usage_error(const std::string& what, const char* usage);

// The usage texts of kestrel-expand and kestrel-bank.
extern const char* const expand_usage;
extern const char* const bank_usage;

// Reads the value of -p (peak set) or -s as kestrel reads it, warning
// where it may not say what was meant.
std::int32_t option_number(const char* option, const char* value, bool peak);

// Reads the value of -b (bits, 1 to 16) or --levels (letter L, 1 to
// 65535), the decoding table's form in kestrel-expand and kestrel-bank;
// an error's text, or empty.
std::string table_form_option(char option, const char* value, int& bits, int& levels);

// ---- kestrel-bank's table of what each sound became, on standard output.

struct bank_row {
    std::string name, file;
    std::uint32_t input_rate, rate;
    std::uint64_t bytes;
    std::int32_t peak, headroom;
    std::uint64_t clipped;
    double snr;  // dB; NaN for a silent sound, infinity for an exact one
};

// A sound's SNR as the table gives it: one decimal, "exact" or "-".
std::string snr_text(double snr);

// The rows, and a total: the bytes of the codes and of the tables.
void print_bank_report(const std::vector<bank_row>& rows, std::uint64_t code_bytes, std::uint64_t table_bytes,
                       std::uint64_t budget = 0);

// That the other coder would play count of the sounds at least 3 dB better
// through a table of bits (0: signed 16-bit samples).
void print_bank_hint(coder other, std::size_t count, std::size_t sounds, int bits, int levels = 0);

// Why an input failed.
namespace reason {

// What the walk found.
std::string of(const failure& f, const std::string& input, const std::string& output);

std::string cannot_open(int error);
std::string cannot_create(const std::string& output, int error);
std::string is_the_input(const std::string& output);
std::string cannot_write(const std::string& output, int error);
std::string later_input(const std::string& output);
std::string is_standard_output(const std::string& output);
std::string is_standard_error(const std::string& output);
// "standard output (descriptor 1) was closed when PROGRAM started"
std::string descriptor_was_closed(int fd);
std::string bad_cpu_level(const char* text);
std::string cpu_level_missing(const char* text);

}  // namespace reason

// The other texts of the three programs.
namespace text {

std::string no_dev_null();
std::string stdout_failed(int error);
std::string system_error(int error);  // strerror's text

// Command lines of kestrel-expand and kestrel-bank.
std::string unknown_option(char letter);
std::string needs_value(char letter, const char* name = nullptr);
std::string bad_bits(const char* value);
std::string bad_levels(const char* value);
std::string bits_and_levels();
std::string bad_budget(const char* value);
std::string over_budget(std::uint64_t used, std::uint64_t budget, const std::string& largest);

// kestrel-expand.
std::string bad_sample_rate(const char* value);
std::string not_identifier(const char* value);
std::string reserved_identifier(const char* value);
std::string table_takes_no_input();
std::string rate_not_with_table();
std::string name_with_table();
std::string force_not_with_output();
std::string no_input_file();
std::string output_takes_one_input();
std::string stdin_needs_output();
std::string stdout_is_input();
std::string output_is_input();
std::string output_exists();
std::string too_long_for_wave();
std::string too_long_written(std::uint64_t codes);
std::string changed_size(const std::string& output);

// kestrel-bank.
std::string no_bank(const std::string& reason);  // "REASON; no bank is written"
std::string bad_rate(const char* value);
std::string bad_prefix(const char* value);
std::string no_bank_source();
std::string no_wave_file();
std::string peak_and_fit();
std::string size_and_rate();
std::string no_prefix_from(const std::string& output);
std::string not_regular_bank();
std::string names_descriptor();
std::string cannot_make_beside(const std::string& folder, int error);
std::string header_not_includable(const std::string& header);
std::string codes_not_includable(const std::string& path);
std::string same_as_input(const std::string& input);
std::string rate_too_far(std::uint32_t from, std::uint32_t to, std::uint32_t max_rise);
std::string resampler_failed(const std::string& why);
std::string chunks_differ(std::uint32_t rate, std::int64_t factor, std::uint32_t other_rate, std::int64_t other_factor);
std::string name_not_c(const std::string& id);
std::string same_name(const std::string& file, const std::string& other, const std::string& name,
                      bool suggest_folders);
std::string own_name(const std::string& what);  // "the bank's own name for WHAT"
std::string sound_name_of(const std::string& file);  // "the name of FILE's sound or codes"
std::string name_taken(const std::string& id, const std::string& by);

}  // namespace text

// Texts of the warnings.
namespace warning {

// How an option's value was read, when that may not be what was meant.
std::string number(const char* option, const char* value, number_fault fault, std::int32_t read,
                   const std::string& meaning);
std::string no_value(const char* option);
std::string replaced(const std::string& output, const std::string& earlier,
                     const std::string& input);
std::string stream_not_averaged(const std::string& input);
std::string rate_raised(const std::string& input, std::uint32_t from, std::uint32_t to);

}  // namespace warning
