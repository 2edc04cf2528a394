// What both programs read from their command lines the same way: numbers,
// the peak level, and the exit statuses.
#pragma once

#include <cstdint>

// Exit statuses.
constexpr int exit_ok = 0;      // every input converted
constexpr int exit_failed = 1;  // some input failed, or a fatal error
constexpr int exit_usage = 2;   // a wrong command line (kestrel: no arguments)

// Reads an option value as a decimal integer: leading white space and one
// sign, digits up to the first non-digit, wrapping modulo 2^32; 0 without
// digits.
std::int32_t parse_number(const char* text);

// What in an option value that reading passed over.
enum class number_fault {
    none,
    no_digits,     // read as 0
    trailing,      // characters other than blanks after the digits
    out_of_range,  // beyond the 32-bit range: wrapped
};

// The same reading, and what it passed over.
struct number_reading {
    std::int32_t value;
    number_fault fault;
};
number_reading read_number(const char* text);

// The peak level an option value gives: made positive, at least 1 (the
// most negative value, which has no positive counterpart, gives 1 too).
std::int32_t peak_level_of(std::int32_t value);

// A strict count: digits only, 1 to max; false for anything else.
bool parse_count(const char* text, std::uint32_t max, std::uint32_t& out);
