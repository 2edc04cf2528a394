// The code tables: filled by runs of values that share a code.
#include "codec/code_table.h"

#include "codec/byte_law.h"
#include "core/scale.h"

namespace {

inline unsigned char code_of(const code_table& table, std::int32_t v)
{
    return table.codes[static_cast<std::uint16_t>(v)];
}

}  // namespace

void prepare_code_table(code_table& table, const code_choice& choice)
{
    if (table.ready && table.law == choice.law && table.peak == choice.peak &&
        table.invert == choice.invert)
        return;
    for_each_code_run(choice.law, choice.peak, choice.invert,
                      [&](std::int32_t first, std::int32_t last, unsigned char c) {
                          for (std::int32_t x = first; x <= last; ++x)
                              table.codes[static_cast<std::uint16_t>(x)] = c;
                      });
    table.ready = true;
    table.law = choice.law;
    table.peak = choice.peak;
    table.invert = choice.invert;
    table.bytes_ready = false;
}

void prepare_byte_tables(code_table& table)
{
    if (table.bytes_ready)
        return;
    for (int b = 0; b < 256; ++b)
        table.mono8[b] = code_of(table, byte_value(static_cast<unsigned char>(b)));
    for (int i = 0; i < 65536; ++i) {
        table.mono8_pairs[i][0] = table.mono8[i & 0xFF];
        table.mono8_pairs[i][1] = table.mono8[i >> 8];
    }
    // The mix of two bytes a, b is (a + b - 256) x 128 exactly (the sum of two
    // multiples of 256 halves without a remainder): its code depends on the
    // sum alone, and 511 codes fit in the first level of the cache.
    for (int sum = 0; sum <= 510; ++sum)
        table.stereo8[sum] = code_of(table, (sum - 256) * 128);
    table.bytes_ready = true;
}
