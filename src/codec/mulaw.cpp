// Mu-law with mu = 255 on a continuous curve: the converter's default
// coder, a sign bit (0x80 for zero and above) and a 7-bit magnitude.
#include <cmath>

#include "codec/byte_law.h"

namespace {

int mulaw(std::int32_t sample, std::int32_t peak)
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

}  // namespace

extern const codec mulaw_codec = {
    "mulaw", "mu-law (mu = 255)", "mu-law", "", 8, mulaw, mulaw, false, byte_law_encode, byte_law_decode, byte_law_chip,
};
