// kestrel-bank's own texts: its usage, the reasons it gives and its
// warnings.
#pragma once

#include <cstdint>
#include <string>

extern const char* const bank_usage;

namespace text {

std::string no_bank(const std::string& reason);  // "REASON; no bank is written"
std::string bad_budget(const char* value);
std::string bad_search(const char* value);
std::string bad_jobs(const char* value);
std::string over_budget(std::uint64_t used, std::uint64_t budget, const std::string& largest);
std::string bad_rate(const char* value);
std::string bad_prefix(const char* value, const std::string& why);  // why: what is wrong with it
std::string no_bank_source();
std::string no_wave_file();
std::string no_such_file();
std::string empty_folder();
std::string peak_and_fit();
std::string size_and_rate();
std::string no_prefix_from(const std::string& output);
// what: empty for the bank's own files, else the extra named ("the report").
std::string not_regular_bank(const std::string& what = "");
std::string names_descriptor(const std::string& what = "");
// What each file of a run is, for the reasons given of it.
std::string bank_source();
std::string bank_header();
std::string bank_assembly();
std::string bank_codes();
std::string report_file();
std::string preview_of(const std::string& input);
// "WHAT is also OTHER: one would replace the other; no bank is written"
std::string same_file_as(const std::string& what, const std::string& other);
std::string preview_folder_dangling(const std::string& target);
std::string empty_report();
std::string empty_preview();
std::string cannot_make_beside(const std::string& folder, int error);
std::string header_not_includable(const std::string& header);
std::string codes_not_includable(const std::string& name);
std::string same_as_input(const std::string& input);
std::string rate_too_far(std::uint32_t from, std::uint32_t to, std::uint32_t max_rise);
std::string no_rate(std::uint32_t input_rate);
std::string rate_falls_too_far(std::uint32_t from, std::uint32_t to, std::uint64_t max_fall, const std::string& file);
std::string resampler_failed(const std::string& why);
std::string chunks_differ(std::uint32_t rate, std::int64_t factor, std::uint32_t other_rate, std::int64_t other_factor);
// A sound's name C cannot take; with_prefix when it is the prefix and the
// file's name together that make it, so that another prefix mends it too.
std::string name_not_c(const std::string& id, bool with_prefix);
std::string same_name(const std::string& file, const std::string& other, const std::string& name,
                      bool suggest_folders);
std::string own_name(const std::string& what);  // "the bank's own name for WHAT"
std::string sound_name_of(const std::string& file);  // "a name made from FILE"
std::string name_taken(const std::string& id, const std::string& by);

}  // namespace text

namespace warning {

std::string rate_raised(const std::string& input, std::uint32_t from, std::uint32_t to);

}  // namespace warning
