// Numbers and options as the three programs read them.
#include "core/options.h"

#include <algorithm>
#include <cstring>

#include "core/diagnostics.h"

// Turns command-line text into numbers and options. read_number is the lenient reader, returning a
// value together with a fault; parse_number drops the fault and option_number prints it as a
// warning, while parse_count refuses what is not a plain count in range. read_options walks argv
// and hands each option to take, and operands_from repeats that walk with a take that accepts
// everything, so that both agree on which arguments are values.
number_reading read_number(const char* text)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char* p = text;
    while (blank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Unsigned arithmetic wraps without undefined behaviour, while magnitude sticks at 2^32 to
    // remember the overflow: 4294967297 leaves value 1 and magnitude 4294967296.
    std::uint32_t value = 0;
    std::uint64_t magnitude = 0;  // held up to just past the 32-bit range
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
        magnitude = std::min<std::uint64_t>(magnitude * 10 + static_cast<std::uint64_t>(*p - '0'),
                                            std::uint64_t{1} << 32);
    }
    const bool any = p > digits;
    while (blank(*p))
        ++p;
    if (negative)
        value = 0u - value;
    // One fault is kept, the first that applies: digits beyond the range followed by a letter
    // count as trailing. The negative side reaches one further, so -2147483648 is in range and
    // 2147483648 is not.
    number_fault fault = number_fault::none;
    if (!any)
        fault = number_fault::no_digits;
    else if (*p)
        fault = number_fault::trailing;
    else if (magnitude > (negative ? 2147483648u : 2147483647u))
        fault = number_fault::out_of_range;
    return {static_cast<std::int32_t>(value), fault};
}

std::int32_t parse_number(const char* text)
{
    return read_number(text).value;
}

std::int32_t peak_level_of(std::int32_t value)
{
    // Negating INT32_MIN would overflow, so it stays negative and becomes 1 below, as 0 does.
    if (value < 0 && value != INT32_MIN)
        value = -value;
    return value < 1 ? 1 : value;
}

bool parse_count(const char* text, std::uint32_t max, std::uint32_t& out)
{
    if (!*text)
        return false;
    std::uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + static_cast<std::uint64_t>(*p - '0');
        // Testing after each digit keeps v at no more than ten times max plus 9, so a long run of
        // digits cannot overflow 64 bits.
        if (v > max)
            return false;
    }
    // Zero is refused however many digits spell it, and out keeps its old value on every refusal.
    if (v == 0)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

option_reading read_options(int argc, char** argv, const char* flags, const char* valued,
                            char help_letter, bool help_words,
                            const std::function<std::string(char, const char*)>& take,
                            const std::vector<long_flag>& long_flags)
{
    option_reading r;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        // Only a whole argument matches, and this table is searched before --help, --version and
        // the grouped letters.
        const auto named = std::find_if(long_flags.begin(), long_flags.end(),
                                        [&](const long_flag& f) { return std::strcmp(arg, f.name) == 0; });
        if (named != long_flags.end()) {
            // Its value, for a letter that takes one, is the next argument.
            const char* value = nullptr;
            if (std::strchr(valued, named->letter)) {
                if (i + 1 >= argc) {
                    r.no_value = named->letter;
                    r.no_value_name = named->name;
                    return r;
                }
                value = argv[++i];
            }
            r.error = take(named->letter, value);
            if (!r.error.empty())
                return r;
            continue;
        }
        if (std::strcmp(arg, "--help") == 0 || (help_words && std::strcmp(arg, "-h") == 0)) {
            r.help = true;
            break;
        }
        if (std::strcmp(arg, "--version") == 0) {
            r.version = true;
            break;
        }
        if (arg[0] != '-' || arg[1] == '\0')
            break;  // a file name, or - itself
        if (std::strcmp(arg, "--") == 0) {
            // Steps past the -- so that first is the argument after it, even one that begins with
            // a dash.
            ++i;
            break;
        }
        for (const char* p = arg + 1; *p; ++p) {
            const char option = *p;
            if (help_letter && option == help_letter) {
                r.help = true;
                r.first = i;
                return r;
            }
            if (std::strchr(flags, option)) {
                r.error = take(option, nullptr);
                if (!r.error.empty())
                    return r;
                continue;
            }
            if (!std::strchr(valued, option)) {
                r.unknown = option;
                return r;
            }
            // The value is the rest of this argument, or the next one.
            const char* value = p[1] ? p + 1 : (i + 1 < argc ? argv[++i] : nullptr);
            // Returning here leaves first at 0, as the other faults do; it is an operand's index
            // only when the reading had no fault.
            if (!value) {
                r.no_value = option;
                return r;
            }
            r.error = take(option, value);
            if (!r.error.empty())
                return r;
            // The value used up the rest of the argument. With a as a flag and b valued, -abfoo
            // gives take a, then b with foo.
            break;
        }
    }
    r.first = i;
    return r;
}

namespace {

// How an option's value was read, when that may not be what was meant.
std::string number_warning(const char* option, const char* value, number_fault fault, std::int32_t read,
                   const std::string& meaning)
{
    std::string what = std::string(option) + " \"" + value + "\"";
    switch (fault) {
    case number_fault::no_digits: what += " has no digits"; break;
    case number_fault::trailing: what += ": what follows the digits is ignored"; break;
    case number_fault::out_of_range: what += " is beyond the 32-bit range"; break;
    case number_fault::none: break;
    }
    return what + "; read as " + std::to_string(read) + meaning;
}

}  // namespace

std::int32_t option_number(const char* option, const char* text, bool peak)
{
    const number_reading n = read_number(text);
    // The warning shows the number as read and adds the peak level only where it differs: -5x is
    // read as -5, with peak level 5.
    const std::int32_t value = peak ? peak_level_of(n.value) : n.value;
    if (n.fault != number_fault::none)
        print_warning(number_warning(option, text, n.fault, n.value,
                                      value != n.value ? " (peak level " + std::to_string(value) + ")"
                                                       : std::string()));
    return value;
}

int operands_from(int argc, char** argv, const char* valued, char help_letter, bool help_words,
                  const std::vector<long_flag>& long_flags)
{
    // Every byte but the valued letters stands for a flag.
    std::string flags;
    // Starts at 1 because a NUL would end the flags string early.
    for (int c = 1; c < 256; ++c)
        if (!std::strchr(valued, c))
            flags += static_cast<char>(c);
    const option_reading r = read_options(argc, argv, flags.c_str(), valued, help_letter, help_words,
                                          [](char, const char*) { return std::string(); }, long_flags);
    // A missing value leaves first at 0, which would make the program name an operand, so argc is
    // returned instead.
    return r.help || r.version || r.no_value ? argc : r.first;
}
