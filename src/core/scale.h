// The 16-bit scale every value lies on between a file's frames and the
// codes: its range, an unsigned 8-bit sample's value on it, and the unused
// headroom of a peak against a peak level.
#pragma once

#include <cstdint>

// Every value that reaches a coder lies in this range: a frame decodes to
// a signed 16-bit value, and inversion can negate -32768.
constexpr std::int32_t min_value = -32768;
constexpr std::int32_t max_value = 32768;

// An unsigned 8-bit sample's value on the 16-bit scale.
inline std::int32_t byte_value(unsigned char b)
{
    return (static_cast<std::int32_t>(b) - 128) * 256;
}

// The unused headroom of a peak against a peak level, in per cent of the
// level, truncated; in 64 bits, since (level - peak) x 100 overflows 32
// for large levels.
inline std::int32_t headroom_percent(std::int32_t peak, std::int32_t peak_level)
{
    return static_cast<std::int32_t>((std::int64_t{peak_level} - peak) * 100 / peak_level);
}
