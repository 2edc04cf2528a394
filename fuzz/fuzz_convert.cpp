// libFuzzer target: one whole conversion of the input through the real
// reader, walker and converter.
//
// The first 9 bytes choose the settings: byte 0 holds flags (1 invert,
// 2 linear, 4 size given, 8 verbose), bytes 1-4 the peak level and bytes 5-8
// the output size, both little-endian and read as the options read them.
// The rest is the file.  Messages go to /dev/null, codes to a writer on
// /dev/null.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert.h"
#include "fuzz_streams.h"
#include "main.h"
#include "wave_reader.h"

namespace {

constexpr std::size_t settings_bytes = 9;

std::int32_t le32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                     static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 |
                                     static_cast<std::uint32_t>(p[3]) << 24);
}

alignas(stream_page) unsigned char input_buffer[stream_buffer_size];
alignas(stream_page) unsigned char output_buffer[stream_buffer_size];
unsigned char frame_buffer[16];
code_table table;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < settings_bytes)
        return 0;
    run_settings s;
    s.invert = (data[0] & 1) ? -1 : 1;
    s.use_u255law = !(data[0] & 2);
    s.size_given = data[0] & 4;
    s.verbose = (data[0] & 8) ? 1 : 0;
    s.peak_level = peak_level_of(le32(data + 1));
    s.output_size = le32(data + 5);

    fuzz_streams io;
    if (!open_fuzz_streams(io, data + settings_bytes, size - settings_bytes, input_buffer,
                           output_buffer))
        return 0;
    walk_chunks(io.in, io.out, s, frame_buffer, table);
    close_fuzz_streams(io);
    // The code table is filled by runs, on the coders being monotonic on
    // each side of zero: spot-check it against them at this peak level.
    if (table.ready)
        for (std::uint32_t k = 0, v = static_cast<std::uint32_t>(s.peak_level); k < 256; ++k) {
            v = v * 1103515245u + 12345u;
            const auto x = static_cast<std::int16_t>(v >> 16);
            const std::int32_t y = table.invert ? -std::int32_t{x} : x;
            if (table.codes[static_cast<std::uint16_t>(x)] !=
                (table.u255 ? u255law(y, table.peak) : linear(y, table.peak)))
                std::abort();
        }
    return 0;
}
