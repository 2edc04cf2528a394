// kestrel's console record on standard output, byte for byte as it has
// always been, and the reasons and warnings only kestrel gives.
#pragma once

#include <cstdint>
#include <string>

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
// level, and, for linear codes, the output format.
void print_report(std::int32_t peak, std::int32_t peak_level, bool linear);

namespace reason {

std::string cannot_create(const std::string& output, int error);
std::string is_the_input(const std::string& output);
std::string is_standard_output(const std::string& output);
std::string is_standard_error(const std::string& output);

}  // namespace reason

namespace warning {

std::string no_value(const char* option);
std::string after_the_inputs(const std::string& option);
std::string replaced(const std::string& output, const std::string& earlier, const std::string& input);
std::string stream_not_averaged(const std::string& input);

}  // namespace warning
