// The DAC's levels and what they play.
#include "codec/dac.h"

#include <algorithm>
#include <cmath>

#include "core/options.h"

// Turns 16-bit samples into output levels and levels back into what they play, and writes the C
// that does the first of these on the chip. A count of levels is tested before bits throughout, so
// it wins if both are set; with neither, the sample is its own level. dac_c_return repeats the
// rounding of dac_level, so a change to one has to be made in the other.
long dac_level(const dac& d, std::int32_t sample)
{
    const long v = sample;
    if (d.levels > 0)  // rounded, silence at the middle
        return ((v + 32768) * d.levels + 32768) / 65536;
    if (d.bits == 0)
        return v;
    // The nearest level, the top one for the samples above it.
    const long half = d.bits < 16 ? 1L << (15 - d.bits) : 0;
    // At 8 bits half a step is 128, so 32767 gives (65535 + 128) >> 8 = 256, which the minimum
    // brings back to 255.
    return std::min((v + 32768 + half) >> (16 - d.bits), (1L << d.bits) - 1);
}

double dac_played(const dac& d, long level)
{
    return d.levels ? static_cast<double>(level) * 65536 / d.levels - 32768
           : d.bits ? static_cast<double>(level) * (1 << (16 - d.bits)) - 32768
                    : static_cast<double>(level);
}

int dac_sample_bits(const dac& d)
{
    return d.levels == 0 && d.bits >= 1 && d.bits <= 8 ? 8 : 16;
}

std::int16_t dac_wave_sample(const dac& d, std::int32_t sample)
{
    if (dac_sample_bits(d) == 8)
        return static_cast<std::int16_t>(dac_level(d, sample) << (8 - d.bits));
    const double v = std::round(dac_played(d, dac_level(d, sample)));
    // A PWM's top level plays 32768, one more than 16 bits hold, hence the clamp.
    return static_cast<std::int16_t>(std::max(-32768.0, std::min(32767.0, v)));
}

std::string dac_named(const dac& d)
{
    return d.levels ? " counting to " + std::to_string(d.levels)
           : d.bits ? " of " + std::to_string(d.bits) + " bits"
                    : std::string(" (signed 16-bit)");
}

const char* dac_c_type(const dac& d)
{
    if (d.levels > 0)
        return d.levels <= 255 ? "uint8_t" : "uint16_t";
    return d.bits == 0 ? "int16_t" : d.bits <= 8 ? "uint8_t" : "uint16_t";
}

std::string dac_c_return(const dac& d, const std::string& offset)
{
    const std::string type = dac_c_type(d);
    if (d.levels > 0)  // (65535 * 65535 + 32768) fits 32 bits
        return "    return (" + type + ")(((uint32_t)" + offset + " * " + std::to_string(d.levels) +
               "u + 32768u) >> 16);\n";
    // Flipping the top bit takes the 32768 off again: 0x8000 becomes 0.
    if (d.bits == 0)
        return "    return (int16_t)(" + offset + " ^ 0x8000u);\n";
    if (d.bits == 16)
        return "    return " + offset + ";\n";
    // The nearest level; the samples past the top one's half take the top one.
    const unsigned long half = 1UL << (15 - d.bits), top = (1UL << d.bits) - 1;
    // The comparison comes before the sum because the sum wraps in 16 bits: at 8 bits, 65408 + 128
    // would give 0 instead of the top level.
    return "    return (" + type + ")(" + offset + " >= " + std::to_string(65536 - half) + "u ? " + std::to_string(top) +
           "u : (uint16_t)(" + offset + " + " + std::to_string(half) + "u) >> " + std::to_string(16 - d.bits) + ");\n";
}

std::string dac_option(char option, const char* value, dac& d)
{
    std::uint32_t n = 0;
    if (option == 'b') {
        // d is written only after the value parses, so a bad one leaves it as it was.
        if (!parse_count(value, 16, n))
            return std::string("bad number of bits (1 to 16): ") + value;
        d.bits = static_cast<int>(n);
    } else {
        if (!parse_count(value, 65535, n))
            return std::string("bad number of levels (1 to 65535): ") + value;
        d.levels = static_cast<int>(n);
    }
    return "";
}

namespace text {

std::string bits_and_levels()
{
    return "-b and --levels do not go together";
}

}  // namespace text
