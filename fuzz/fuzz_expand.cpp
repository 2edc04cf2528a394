// libFuzzer target: kestrel-expand's table and expansion for any coder,
// peak level and DAC width.
//
// Byte 0 holds flags (1 linear), bytes 1-4 the peak level, little-endian
// and read as -p reads it, byte 5 the bits of -b (modulo 17; 0 for signed
// samples).  The rest is a code file, expanded to a writer on /dev/null.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "convert.h"
#include "expand.h"
#include "fuzz_streams.h"
#include "main.h"

namespace {

constexpr std::size_t settings_bytes = 6;

alignas(stream_page) unsigned char input_buffer[stream_buffer_size];
alignas(stream_page) unsigned char output_buffer[stream_buffer_size];

int code_of(bool u255, std::int32_t v, std::int32_t peak)
{
    return u255 ? u255law(v, peak) : linear(v, peak);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < settings_bytes)
        return 0;
    const bool u255 = !(data[0] & 1);
    const std::int32_t peak = peak_level_of(static_cast<std::int32_t>(
        static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
        static_cast<std::uint32_t>(data[3]) << 16 | static_cast<std::uint32_t>(data[4]) << 24));
    const int bits = data[5] % 17;

    expansion table;
    build_expansion(table, u255, peak);
    // Every code expands to a value whose code expands to itself, and the
    // expansions keep the order of the codes: rising with the code, but
    // for mu-law's negative side, whose magnitude rises with the code.
    for (int c = 0; c < 256; ++c) {
        int again = code_of(u255, table.sample[c], peak);
        if (code_of(u255, table.sample[again], peak) != again)
            std::abort();
        if (c == 0 || (u255 && c == 0x80))
            continue;
        bool falling = u255 && c < 0x80;
        if (falling ? table.sample[c] > table.sample[c - 1] : table.sample[c] < table.sample[c - 1])
            std::abort();
    }
    if (table_source(table, u255, peak, bits, "kestrel_expand").find("};\n") == std::string::npos)
        std::abort();

    fuzz_streams io;
    if (!open_fuzz_streams(io, data + settings_bytes, size - settings_bytes, input_buffer,
                           output_buffer))
        return 0;
    if (expand_codes(io.in, io.out, table, max_codes) != size - settings_bytes)
        std::abort();
    close_fuzz_streams(io);
    return 0;
}
