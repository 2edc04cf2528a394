// kestrel-expand's own texts: its usage and the reasons it gives.
#pragma once

#include <cstdint>
#include <string>

// Declares the usage text and the message builders that texts.cpp defines. The extern is needed: a
// const pointer at namespace scope would otherwise be private to each source file.
extern const char* const expand_usage;

namespace text {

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
std::string bad_start(const char* value);
std::string start_without_state(const char* coder);
// Takes the count as 64 bits, the type of max_codes and of what expand_codes returns.
std::string too_long_written(std::uint64_t codes);
std::string changed_size(const std::string& output);

}  // namespace text
