// Micro-benchmarks of the frame loop: one data chunk held in memory,
// converted to /dev/null, for each common layout.  Measures the program's
// own loop without the cost of the disk.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "codec/codec.h"
#include "pcm/convert.h"
#include "core/stream.h"

namespace {

// One sine per channel as little-endian PCM, channel c at c + 1 times the base frequency so that
// the channels differ. bits must be a multiple of 8.
std::vector<unsigned char> tone_bytes(int channels, int bits, std::size_t frames)
{
    std::vector<unsigned char> b;
    const int width = bits / 8;
    for (std::size_t n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c) {
            // The peak of 26000 fits 16 bits. Eight-bit samples keep the high byte, offset to
            // unsigned: 26000 >> 8 is 101, stored as 229. Wider ones are shifted up to fill their
            // width: at 24 bits, 1000 becomes 256000, stored as 00 E8 03.
            long v = std::lround(26000.0 * std::sin(0.0627 * static_cast<double>(n) * (c + 1)));
            if (bits == 8)
                b.push_back(static_cast<unsigned char>((v >> 8) + 128));
            else
                for (int k = 0; k < width; ++k)
                    b.push_back(static_cast<unsigned char>(
                        static_cast<unsigned long>(v << (8 * (width - 2))) >> (8 * k)));
        }
    return b;
}

void convert(benchmark::State& state, int channels, int bits, int size)
{
    const std::size_t frames = 1 << 22;
    std::vector<unsigned char> data = tone_bytes(channels, bits, frames);
    wave_format f;
    f.format_tag = 1;
    f.channels = static_cast<std::int16_t>(channels);
    f.bits_per_sample = static_cast<std::int16_t>(bits);
    f.block_align = static_cast<std::int16_t>(channels * bits / 8);
    chunk_coding coding;
    coding.codes = {find_codec("mulaw")->law, 32768, false};
    coding.level = best_cpu_level();
    // -s: the factor of the program's rule, size / align / channels / m.
    if (size)
        coding.factor = std::max<std::int64_t>(
            1, static_cast<std::int64_t>(data.size()) / f.block_align / channels / size);
    // Static, so shared by all the benchmarks below, which run one after another; a threaded run
    // would need a set for each thread.
    static code_table table;
    static stream_buffers buffers;
    unsigned char frame[16];
    for (auto _ : state) {
        reader in;
        // A new stream starts at the first sample, so each iteration converts the whole chunk;
        // opening and closing are timed with it.
        attach_reader(in, fmemopen(data.data(), data.size(), "rb"), buffers.input, sizeof buffers.input);
        writer out;
        open_writer(out, "/dev/null", buffers.output, sizeof buffers.output);
        data_chunk d;
        d.declared = static_cast<std::uint32_t>(data.size());
        chunk_result r = convert_data_chunk(in, d, f, coding, table, frame, out);
        benchmark::DoNotOptimize(r);
        close_writer(out);
        close_reader(in);
    }
    // Items are frames, not samples, and bytes are the input's: stereo16 counts 4 bytes an item.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

}  // namespace

BENCHMARK_CAPTURE(convert, mono8, 1, 8, 0);
BENCHMARK_CAPTURE(convert, stereo8, 2, 8, 0);
BENCHMARK_CAPTURE(convert, mono16, 1, 16, 0);
BENCHMARK_CAPTURE(convert, stereo16, 2, 16, 0);
BENCHMARK_CAPTURE(convert, stereo24, 2, 24, 0);
// The size given here makes the factor 16777216 / 4 / 2 / 1048576 = 2; the captures above pass 0
// and leave the factor unset.
BENCHMARK_CAPTURE(convert, stereo16_factor4, 2, 16, 1 << 20);

BENCHMARK_MAIN();
