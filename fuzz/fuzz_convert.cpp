// libFuzzer target: one whole conversion of the input through the real
// reader, walker and converter.
//
// The first 9 bytes choose the settings: byte 0 holds flags (1 invert,
// 2 linear, 4 size given, 8 floating-point samples taken, as kestrel-bank
// takes them, 16 the values written in place of their codes, as
// kestrel-bank writes them), bytes 1-4 the peak level and bytes 5-8 the
// output size, both little-endian and read as the options read them.  The
// next 9 choose the streams, the processor level and the block (see
// fuzz_streams.h).  The rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "codec/code_table.h"
#include "codec/codec.h"
#include "fuzz_streams.h"
#include "fuzz_walk.h"
#include "core/options.h"
#include "wave/walk.h"

namespace {

constexpr std::size_t own_settings_bytes = 9;
constexpr std::size_t settings_bytes = own_settings_bytes + stream_settings_bytes;

std::int32_t le32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(load_le32(p));
}

stream_buffers buffers;
code_table table;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return quiet_standard_output();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < settings_bytes)
        return 0;
    const fuzz_settings settings = read_stream_settings(data + own_settings_bytes);
    chunk_coding coding;
    coding.codes.invert = data[0] & 1;
    coding.codes.law = find_codec((data[0] & 2) ? "linear" : "mulaw")->law;
    coding.codes.peak = peak_level_of(le32(data + 1));
    coding.values = data[0] & 16;
    coding.level = fuzz_level(settings.level_choice);
    coding.block_frames = settings.block_frames;
    const std::int32_t output_size = (data[0] & 4) ? le32(data + 5) : 0;

    fuzz_streams io;
    if (!open_fuzz_streams(io, data + settings_bytes, size - settings_bytes, settings, buffers))
        return 0;
    fuzz_walk w{coding, output_size, io.out, table, {}};
    walk_result result;
    const outcome o = fuzz_conversion(io.in, w, data[0] & 8, result);
    // A read or write that failed during the walk fails the input.
    if ((io.in.reason != 0 || io.out.error) && o == outcome::ok)
        std::abort();
    close_fuzz_streams(io, settings);
    // The code table is filled by runs, on the coders being monotonic on
    // each side of zero: spot-check it against them at this peak level.
    if (table.ready)
        for (std::uint32_t k = 0, v = static_cast<std::uint32_t>(coding.codes.peak); k < 256; ++k) {
            v = v * 1103515245u + 12345u;
            const auto x = static_cast<std::int16_t>(v >> 16);
            const std::int32_t y = table.invert ? -std::int32_t{x} : x;
            if (table.codes[static_cast<std::uint16_t>(x)] !=
                table.law(y, table.peak))
                std::abort();
        }
    return 0;
}
