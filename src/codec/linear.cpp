// Linear offset binary: 128 + 128 x the value's ratio to the peak level,
// truncated toward zero and clipped to 0..255.
#include <cstdint>

#include "codec/byte_law.h"

namespace {

int offset_binary(std::int32_t sample, std::int32_t peak)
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

}  // namespace

extern const codec linear_codec = {
    "linear", "linear offset binary", "linear", "-l", 8, offset_binary, offset_binary, false, byte_law_encode, byte_law_decode, byte_law_chip,
};
