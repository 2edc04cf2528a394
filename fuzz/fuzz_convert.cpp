// libFuzzer target: one whole conversion of the input through the real
// reader, walker and converter.
//
// The first 9 bytes choose the settings: byte 0 holds flags (1 invert,
// 2 linear, 4 size given, 8 floating-point samples taken, as kestrel-bank
// takes them), bytes 1-4 the peak level and bytes 5-8 the output size,
// both little-endian and read as the options read them.  The rest is the
// file.  Codes go to a writer on /dev/null.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "code_table.h"
#include "fuzz_streams.h"
#include "options.h"
#include "wave_walk.h"

namespace {

constexpr std::size_t settings_bytes = 9;

std::int32_t le32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(load_le32(p));
}

stream_buffers buffers;
unsigned char frame_buffer[16];
code_table table;

// A conversion as kestrel's: every data chunk coded into the writer.
struct fuzz_walk {
    chunk_coding coding;
    std::int32_t output_size;
    writer& out;
};

void ignore(void*, const walk_report&) {}

chunk_result convert(void* context, reader& in, const data_chunk& chunk, const wave_format& format)
{
    fuzz_walk& w = *static_cast<fuzz_walk*>(context);
    if (!take_writer(w.out))
        return {chunk_end::write_error, 0, 0, 0, w.out.reason};
    chunk_coding coding = w.coding;
    coding.factor = std::max<std::int64_t>(averaging_factor(chunk, format, w.output_size, in), 1);
    if (format.format_tag == 3) {
        static std::vector<double> values;
        values.clear();
        return decode_float_chunk(in, chunk, format, coding.factor, values);
    }
    return convert_data_chunk(in, chunk, format, coding, table, frame_buffer, w.out);
}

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
    chunk_coding coding;
    coding.codes.invert = data[0] & 1;
    coding.codes.coding = (data[0] & 2) ? coder::linear : coder::u255law;
    coding.codes.peak = peak_level_of(le32(data + 1));
    coding.level = best_cpu_level();
    const std::int32_t output_size = (data[0] & 4) ? le32(data + 5) : 0;

    fuzz_streams io;
    if (!open_fuzz_streams(io, data + settings_bytes, size - settings_bytes, buffers))
        return 0;
    fuzz_walk w{coding, output_size, io.out};
    walk_sink sink;
    sink.context = &w;
    sink.report = ignore;
    sink.data = convert;
    sink.float_samples = data[0] & 8;
    walk_result result;
    walk_chunks(io.in, sink, result);
    close_fuzz_streams(io);
    // The code table is filled by runs, on the coders being monotonic on
    // each side of zero: spot-check it against them at this peak level.
    if (table.ready)
        for (std::uint32_t k = 0, v = static_cast<std::uint32_t>(coding.codes.peak); k < 256; ++k) {
            v = v * 1103515245u + 12345u;
            const auto x = static_cast<std::int16_t>(v >> 16);
            const std::int32_t y = table.invert ? -std::int32_t{x} : x;
            if (table.codes[static_cast<std::uint16_t>(x)] !=
                code(table.coding, y, table.peak))
                std::abort();
        }
    return 0;
}
