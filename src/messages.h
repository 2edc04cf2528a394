// Every line kestrel prints.  Standard output carries the console record,
// byte for byte as it has always been; standard error one line for each
// input that failed, saying why and, where a common tool fixes it, with
// what, and warnings about a command line read in an unexpected way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "coder.h"
#include "options.h"

// The lines of another program that converts through the same walk: the
// name its lines on standard error begin with, and whether the console
// record is printed.  kestrel's are "kestrel" and true.
void set_messages(const char* program_name, bool record);

// ---- The console record, on standard output.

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

// Prints "kestrel: NAME: REASON"; a fatal reason adds that the run stops.
void print_failure(const std::string& name, const std::string& reason, bool fatal);

// Prints "kestrel: TEXT", for an error of the run rather than of an input.
void print_error(const std::string& text);

// Prints "kestrel: warning: TEXT".
void print_warning(const std::string& text);

// What a run that cannot allocate prints, on standard output and on
// standard error, before it ends.
extern const char* const out_of_memory_console;
extern const char* const out_of_memory_line;

// Why an input failed.
namespace reason {

std::string cannot_open(int error);
std::string cannot_create(const std::string& output, int error);
std::string is_the_input(const std::string& output);
std::string cannot_write(const std::string& output, int error);
std::string cannot_read(int error);
std::string later_input(const std::string& output);
std::string is_standard_output(const std::string& output);
std::string descriptor_was_closed(int fd);
std::string bad_cpu_level(const char* text);
std::string cpu_level_missing(const char* text);

// The file header: fewer than its 12 bytes, not RIFF, not WAVE.
std::string too_short(std::size_t bytes);
std::string not_riff(const unsigned char* first4, const std::string& input);
std::string not_wave(const unsigned char* form);

// The format chunk.
std::string format_cut(std::size_t present, std::size_t needed);
std::string not_pcm(int tag, int bits, int channels, const std::string& input);
std::string unknown_subformat();
std::string extensible_too_small(std::int32_t declared);
std::string extensible_cut(std::size_t present);
std::string channels(int count, const std::string& input);
std::string block_align(int bytes);

// The data chunks.
std::string block_align_zero();
std::string data_cut(std::uint64_t present, std::uint64_t declared);
std::string data_before_format();
std::string no_data();

}  // namespace reason

// Texts of the warnings.
namespace warning {

// How an option's value was read, when that may not be what was meant.
std::string number(const char* option, const char* value, number_fault fault, std::int32_t read,
                   const std::string& meaning);
std::string no_value(const char* option);
std::string replaced(const std::string& output, const std::string& earlier,
                     const std::string& input);
std::string stream_not_averaged(const std::string& input);

}  // namespace warning
