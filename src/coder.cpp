// The two byte coders: mu-law (mu = 255) and linear offset binary.
#include "coder.h"

#include <cmath>

int u255law(std::int32_t sample, std::int32_t peak)
{
    double ratio = static_cast<double>(sample) / static_cast<double>(peak);
    int sign;
    double t;
    if (ratio < 0) {
        sign = 0x00;
        t = ratio * -255.0;
    } else {
        sign = 0x80;
        t = ratio * 255.0;
    }
    // 23.08, not 128 / ln 256: the codes written so far use this curve.
    double scaled = std::log(t + 1.0) * 23.08;
    int magnitude = scaled > 127.0 ? 127 : static_cast<int>(scaled);
    return sign | magnitude;
}

int linear(std::int32_t sample, std::int32_t peak)
{
    double ratio = static_cast<double>(sample) / static_cast<double>(peak);
    // |128 x ratio| stays below 2^39 for any 32-bit input: exact in 64 bits.
    std::int64_t v = static_cast<std::int64_t>(128.0 * ratio) + 128;
    if (v < 0)
        return 0;
    if (v > 255)
        return 255;
    return static_cast<int>(v);
}
