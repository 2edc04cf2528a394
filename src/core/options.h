// What the three programs read from their command lines the same way:
// numbers and the peak level (with kestrel's warnings), the exit statuses,
// and the reading of kestrel-expand's and kestrel-bank's options.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Reads the value of -p (peak set) or -s as kestrel reads it, warning
// where it may not say what was meant.
std::int32_t option_number(const char* option, const char* value, bool peak);

// A strict count: digits only, 1 to max; false for anything else.
bool parse_count(const char* text, std::uint32_t max, std::uint32_t& out);

// How the options of kestrel-expand and kestrel-bank were read.
struct option_reading {
    int first = 0;             // the index of the first operand
    bool help = false;         // the usage was asked for: reading stopped there
    bool version = false;      // --version was asked for: reading stopped there
    char unknown = 0;          // a letter that is no option
    char no_value = 0;         // an option whose value is missing
    const char* no_value_name = nullptr;  // the whole name of a long one
    std::string error;         // what take said of a value
};

// Reads options in the usual way: letters grouped, a value in the rest of
// the argument or the next one, -- ending them, - an operand.  flags are
// the letters without a value, valued those with one; help_letter asks for
// the usage within a group (0: none), and with help_words so do a whole
// --help or -h.  A whole --help or --version is always taken.  take(letter, value) gets each option, value nullptr for a
// flag, and returns an error's text or nothing.  Reading stops at the
// first fault.
// A whole argument that stands for an option letter (--asm for -a); one
// whose letter takes a value takes the next argument.
struct long_flag {
    const char* name;
    char letter;
};

option_reading read_options(int argc, char** argv, const char* flags, const char* valued,
                            char help_letter, bool help_words,
                            const std::function<std::string(char, const char*)>& take,
                            const std::vector<long_flag>& long_flags = {});

// Where the operands begin when the options are read as read_options reads
// them, any letter taken and any value accepted: so that a command line
// that is wrong still shows which files it names as inputs.  argc when
// --help or --version stops the reading (no input is read then) or the
// last option's value is missing.
int operands_from(int argc, char** argv, const char* valued, char help_letter, bool help_words,
                  const std::vector<long_flag>& long_flags = {});
