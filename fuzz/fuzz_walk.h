// kestrel's conversion of one input as the fuzz targets run it: the walk
// with every data chunk coded into a writer, and floating-point chunks,
// where they are taken, decoded as kestrel-bank decodes them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/code_table.h"
#include "pcm/frames.h"
#include "core/stream.h"
#include "wave/walk.h"

struct fuzz_walk {
    chunk_coding coding;         // its factor is each chunk's own
    std::int32_t output_size;    // -s, 0 without it
    writer& out;
    code_table& table;
    unsigned char frame_buffer[16];
};

// The levels this machine can run, by the names KESTREL_CPU takes.
inline const std::vector<cpu_level>& machine_levels()
{
    static const std::vector<cpu_level> levels = [] {
        std::vector<cpu_level> v;
        for (const char* name : {"portable", "sse41", "avx2"}) {
            cpu_level l;
            if (parse_cpu_level(name, l) && x86_has(l) && std::strcmp(cpu_level_name(l), name) == 0)
                v.push_back(l);
        }
        return v;
    }();
    return levels;
}

// The level that a stream settings' byte 0 chooses: 0 the best, as
// without KESTREL_CPU, else one the machine has.
inline cpu_level fuzz_level(std::uint8_t choice)
{
    const auto& levels = machine_levels();
    return choice == 0 ? best_cpu_level() : levels[choice % levels.size()];
}

inline void fuzz_ignore(void*, const walk_report&) {}

inline chunk_result fuzz_convert_chunk(void* context, reader& in, const data_chunk& chunk, const wave_format& format)
{
    fuzz_walk& w = *static_cast<fuzz_walk*>(context);
    if (!take_writer(w.out))
        return {chunk_end::write_error, 0, 0, 0, w.out.reason};
    chunk_coding coding = w.coding;
    coding.factor = std::max<std::int64_t>(averaging_factor(chunk, format, w.output_size, in), 1);
    if (format.format_tag == 3) {
        value_sink ignored;
        ignored.take = [](void*, const double*, std::size_t) { return true; };
        return decode_float_chunk(in, chunk, format, coding.factor, ignored);
    }
    return convert_data_chunk(in, chunk, format, coding, w.table, w.frame_buffer, w.out);
}

inline outcome fuzz_conversion(reader& in, fuzz_walk& w, bool float_samples, walk_result& result)
{
    walk_sink sink;
    sink.context = &w;
    sink.report = fuzz_ignore;
    sink.data = fuzz_convert_chunk;
    sink.float_samples = float_samples;
    return walk_chunks(in, sink, result);
}
