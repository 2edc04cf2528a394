/*
 * Turns option text into numbers in two ways: a lenient reading that yields a value whatever the
 * text holds and names what it passed over, and a strict one that refuses everything but digits
 * within a limit. Nothing here prints or keeps state, so the caller decides what a fault means.
 */
#include "options.h"

#include <algorithm>

number_reading read_number(const char* text)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char* p = text;
    while (blank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Unsigned, so that overflow wraps: "4294967297" gives 1, while magnitude stops at 2^32 and
    // still marks it out of range.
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
    // Negating INT32_MIN would overflow.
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
        // Tested after each digit, so v cannot overflow however long the text.
        if (v > max)
            return false;
    }
    if (v == 0)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}
