// End-to-end runs of the conversion: every code byte written, the report
// lines and the exit status.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pcm/frames.h"
#include "core/stream.h"
#include "support.h"

namespace {

const std::string stops = "\n";  // nothing follows the input: the run ends with it

std::vector<int> all_16_bit_values()
{
    std::vector<int> v;
    for (int x = -32768; x <= 32767; ++x)
        v.push_back(x);
    return v;
}

std::vector<int> negated(std::vector<int> v)
{
    for (int& x : v)
        x = -x;
    return v;
}

// Averages of complete groups of `factor` values, truncated toward zero.
std::vector<int> averaged(const std::vector<int>& v, long factor)
{
    std::vector<int> out;
    long long sum = 0;
    long count = 0;
    for (int x : v) {
        sum += x;
        if (++count == factor) {
            out.push_back(static_cast<int>(sum / factor));
            sum = 0;
            count = 0;
        }
    }
    return out;
}

class conversion : public in_temp_dir {
protected:
    // Runs the arguments on x.wav holding bytes and checks stdout (after the
    // opening lines), the status and x.bin.
    // A failed run's reason on standard error is err.
    void check(const std::string& bytes, std::vector<std::string> args, const std::string& out,
               int status, const std::string& codes_written, const std::string& err = "")
    {
        put("x.wav", bytes);
        args.push_back("x.wav");
        run_result r = run(args);
        EXPECT_EQ(r.out, banner + opening("x.wav", "x.bin") + out);
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(get("x.bin"), codes_written);
        EXPECT_EQ(r.err, err.empty() ? "" : "kestrel: x.wav: " + err + stops);
    }
};

TEST_F(conversion, every_16_bit_value)
{
    const std::vector<int> all = all_16_bit_values();
    const std::string file = wav16(all);
    check(file, {}, format16 + report(32768, 0), 0, codes(all));
    check(file, {"-l"}, format16 + report(32768, 0, true), 0, codes(all, false));
    // Inversion codes the negated value; the peak is taken before it.
    check(file, {"-i"}, format16 + report(32768, 0), 0, codes(negated(all)));
    check(file, {"-p", "1000"}, format16 + report(32768, -3176), 0, codes(all, true, 1000));
}

TEST_F(conversion, every_8_bit_pair)
{
    std::string mono, stereo;
    std::vector<int> mono_values, stereo_values;
    for (int a = 0; a < 256; ++a) {
        mono += static_cast<char>(a);
        mono_values.push_back((a - 128) * 256);
        for (int b = 0; b < 256; ++b) {
            stereo += static_cast<char>(a);
            stereo += static_cast<char>(b);
            stereo_values.push_back(((a - 128) * 256 + (b - 128) * 256) / 2);
        }
    }
    check(riff(fmt_chunk(1, 8) + chunk("data", mono)), {}, "8 bit data, Channels = 1\n" + report(32768, 0),
          0, codes(mono_values));
    check(riff(fmt_chunk(2, 8) + chunk("data", stereo)), {"-l"},
          "8 bit data, Channels = 2\n" + report(32768, 0, true), 0, codes(stereo_values, false));
}

TEST_F(conversion, wide_samples_use_their_top_bytes)
{
    // 24-bit stereo frames: (low, mid, high) per channel.
    std::string data;
    std::vector<int> values;
    for (int i = 0; i < 300; ++i) {
        int left = (i * 211) % 65536 - 32768, right = (i * 97) % 65536 - 32768;
        for (int ch : {left, right}) {
            data += static_cast<char>(i);
            data += le16(static_cast<std::uint32_t>(ch) & 0xFFFF);
        }
        values.push_back((left + right) / 2);
    }
    check(riff(fmt_chunk(2, 24) + chunk("data", data)), {},
          "24 bit data, Channels = 2\n" + report(peak_of(values), headroom_of(peak_of(values))), 0,
          codes(values));

    // 32-bit mono.
    check(riff(fmt_chunk(1, 32) + chunk("data", le16(0xBEEF) + le16(0x8000) + le16(7) + le16(0x1234))),
          {}, "32 bit data, Channels = 1\n" + report(32768, 0), 0, codes({-32768, 0x1234}));
}

// 24-bit samples stored low in 4-byte slots (arecord's S24_LE): the top
// two bytes of the sample, bytes 1 and 2 of the slot, not of the slot.
TEST_F(conversion, samples_low_in_larger_slots)
{
    std::string data;
    for (std::uint32_t v : {0x00123456u, 0x00FEDCBAu, 0x007FFFFFu, 0x00800000u})
        data += le32(v);
    check(riff(chunk("fmt ", fmt_body(1, 24, 4)) + chunk("data", data)), {},
          "24 bit data, Channels = 1\n" + report(32768, 0), 0,
          codes({0x1234, -0x0124, 0x7FFF, -0x8000}));
}

// WAVE_FORMAT_EXTENSIBLE with the PCM subformat, in the shapes that sox,
// ffmpeg, flac and libsndfile write it, converts as the same samples in a
// plain PCM file do: the same lines, the same codes.
TEST_F(conversion, extensible_pcm_is_read_as_pcm)
{
    const std::string fact = chunk("fact", le32(300));
    std::string wide, low24;
    std::vector<int> values, stereo_values;
    for (int i = 0; i < 300; ++i) {
        const int v = (i * 4111) % 65536 - 32768;
        values.push_back(v);
        wide += static_cast<char>(i) + le16(static_cast<std::uint32_t>(v) & 0xFFFF);
        low24 += std::string(1, static_cast<char>(i)) + static_cast<char>(i * 3) +
                 le16(static_cast<std::uint32_t>(v) & 0xFFFF);
    }
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        stereo_values.push_back((values[i] + values[i + 1]) / 2);
    const long mono_peak = peak_of(values), stereo_peak = peak_of(stereo_values);
    const struct {
        const char* name;
        std::string fmt, data;
        std::string lines;
        std::string written;
    } cases[] = {
        {"16-bit 96 kHz mono (ffmpeg)", fmt_extensible_body(1, 16, 16, 2, 1, 96000), samples16(values),
         format16 + report(mono_peak, headroom_of(mono_peak)), codes(values)},
        {"24-bit stereo (sox, flac)", fmt_extensible_body(2, 24, 24, 6), wide,
         "24 bit data, Channels = 2\n" + report(stereo_peak, headroom_of(stereo_peak)), codes(stereo_values)},
        {"32-bit with 24 valid bits (libsndfile)", fmt_extensible_body(2, 32, 24, 8), low24,
         "32 bit data, Channels = 2\n" + report(stereo_peak, headroom_of(stereo_peak)), codes(stereo_values)},
        {"a longer chunk is passed over", fmt_extensible_body(1, 16, 16, 2) + "xyz", samples16(values),
         format16 + report(mono_peak, headroom_of(mono_peak)), codes(values)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(riff(chunk("fmt ", c.fmt) + fact + chunk("data", c.data)), {}, c.lines, 0, c.written);
    }
}

// Files written to a pipe carry a placeholder for the data size: such a
// chunk, and any of 7FFF0000 hex bytes or more, runs to the end of the
// input, where it ends as a file does.
TEST_F(conversion, streamed_sizes_run_to_the_end)
{
    std::vector<int> left_right, mixed;
    for (int i = 0; i < 200; ++i) {
        left_right.push_back(i * 300 - 30000);
        left_right.push_back(17 - i * 97);
        mixed.push_back((left_right[2 * i] + left_right[2 * i + 1]) / 2);
    }
    const std::string frames = samples16(left_right);
    const std::string report_lines = report(peak_of(mixed), headroom_of(peak_of(mixed)));
    const std::string lines = stereo16 + report_lines;
    const std::string verbose_lines = processing("LIST", 2) + processing("fmt ", 16) + stereo16;
    for (std::uint32_t size : {0xFFFFFFFFu, 0x80000000u, 0x7FFFF000u, 0x7FFF0000u}) {
        for (const std::string& partial : {std::string(), std::string("\x01\x02\x03", 3)}) {
            SCOPED_TRACE(std::to_string(size) + (partial.empty() ? "" : ", a partial last frame"));
            const std::string file = riff(chunk("LIST", "ab") + fmt_chunk(2, 16) +
                                          chunk_declared("data", size, frames + partial));
            const std::string chunk_lines =
                verbose_lines + processing("data", static_cast<std::int32_t>(size));
            // No "End of file." follows: the end was met inside the chunk.
            put("x.wav", file);
            run_result r = run({"-v", "x.wav"});
            EXPECT_EQ(r.out, banner + notice + opening("x.wav", "x.bin") + chunk_lines + report_lines);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(get("x.bin"), codes(mixed));
            // -s takes the size from what the file holds of the chunk.
            check(file, {"-s", "50"}, lines, 0, codes(averaged(mixed, 2)));

            // From a pipe: whole too, and -s, whose size is not known there,
            // leaves the frames as they are and says why.
            launch how;
            how.pipe_stdin = true;
            how.stdin_bytes = file;
            r = run_program(KESTREL_BIN, "kestrel", {"-v", "-o", "p.bin", "/dev/stdin"}, how);
            EXPECT_EQ(r.out, banner + notice + opening("/dev/stdin", "p.bin") + chunk_lines + report_lines);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(get("p.bin"), codes(mixed));
            r = run_program(KESTREL_BIN, "kestrel", {"-s", "50", "-o", "p.bin", "/dev/stdin"}, how);
            EXPECT_EQ(r.out, banner + opening("/dev/stdin", "p.bin") + lines);
            EXPECT_EQ(r.err, "kestrel: warning: /dev/stdin: the data chunk's length is not known in a "
                             "stream, so -s is not applied and its frames are not averaged\n");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(get("p.bin"), codes(mixed));
        }
    }
}

TEST_F(conversion, short_frames_read_missing_bytes_as_silence)
{
    // Block align 1 for 16-bit mono: each byte is the low byte of a value,
    // whatever an earlier frame or file held.
    put("first.wav", wav16({-1, -1, -1}));
    put("x.wav", riff(chunk("fmt ", fmt_body(1, 16, 1)) + chunk("data", "\x05\x7F\x01")));
    run_result r = run({"first.wav", "x.wav"});
    EXPECT_EQ(r.out, banner + opening("first.wav", "first.bin") + format16 + report(1, 99) +
                         opening("x.wav", "x.bin") + format16 + report(127, 99));
    EXPECT_EQ(get("x.bin"), codes({5, 127, 1}));

    // Block align 1 for 8-bit stereo (a mono file that says two channels):
    // the second channel's missing byte is 128, silence, so each code is
    // half its byte's value, without the offset a byte 0 would give.
    check(riff(chunk("fmt ", fmt_body(2, 8, 1)) + chunk("data", std::string("\xFF\x80\x00", 3))), {},
          "8 bit data, Channels = 2\n" + report(16384, 50), 0, codes({32512 / 2, 0, -32768 / 2}));
}

// Every layout takes its own path through the converter (tables indexed by
// the frame's bytes, vector decoders, the grouped means of -s); each must
// give what a frame-by-frame reading gives.  Random frames of every value,
// two blocks and a ragged tail long, under each coder, inversion and
// several factors.
TEST_F(conversion, every_path_matches_a_frame_by_frame_reference)
{
    const struct {
        int channels, bits, block_align;
    } layouts[] = {{1, 8, 1}, {2, 8, 2}, {1, 16, 2}, {2, 16, 4}, {2, 24, 6}, {2, 32, 8},
                   {1, 24, 3}, {2, 24, 8}, {1, 24, 4}, {2, 20, 6}, {2, 16, 6}, {1, 8, 2},
                   {2, 16, 3}, {2, 12, 4}};
    // Each option set and what it asks for; -s sets are added per layout
    // below, with the factor they give.
    struct option_set {
        std::vector<std::string> options;
        bool invert, u255;
        std::int32_t peak_level;
        long factor;
    };
    const std::vector<option_set> option_sets = {
        {{}, false, true, 32768, 1},
        {{"-i"}, true, true, 32768, 1},
        {{"-l", "-p", "1000"}, false, false, 1000, 1},
        {{"-i", "-l"}, true, false, 32768, 1},
    };
    // Every processor level this machine has.
    std::vector<std::string> levels = {"portable"};
    if (static_cast<int>(best_cpu_level()) >= static_cast<int>(cpu_level::sse41))
        levels.push_back("sse41");
    if (best_cpu_level() == cpu_level::avx2)
        levels.push_back("avx2");
    const std::size_t frames = 2 * 4096 + 37;
    std::uint32_t seed = 12345;
    for (const auto& lay : layouts) {
        std::string data;
        for (std::size_t i = 0; i < frames * static_cast<std::size_t>(lay.block_align); ++i) {
            seed = seed * 1103515245u + 12345u;
            data += static_cast<char>(seed >> 23);
        }
        // The value of frame i, read as the format says: bytes of 8 bits or
        // less unsigned, wider samples by the top two bytes of each container.
        auto value = [&](std::size_t i) {
            const unsigned char* f = reinterpret_cast<const unsigned char*>(data.data()) +
                                     i * static_cast<std::size_t>(lay.block_align);
            unsigned char frame[16];
            std::memset(frame, lay.bits <= 8 ? 128 : 0, sizeof frame);  // a short frame's missing bytes
            std::memcpy(frame, f, static_cast<std::size_t>(lay.block_align));
            auto channel = [&](int k) -> int {
                if (lay.bits <= 8)
                    return (frame[k] - 128) * 256;
                // The top two of the sample's own bytes, low in a larger container.
                int container = lay.block_align / lay.channels;
                int top = std::min((lay.bits + 7) / 8, container) - 2;
                int at = lay.bits > 16 && container >= 2 ? k * container + top : 2 * k;
                return static_cast<std::int16_t>(frame[at] | frame[at + 1] << 8);
            };
            return lay.channels == 1 ? channel(0) : (channel(0) + channel(1)) / 2;
        };
        std::vector<int> values;
        for (std::size_t i = 0; i < frames; ++i)
            values.push_back(value(i));
        const std::string file = riff(chunk("fmt ", fmt_body(lay.channels, lay.bits, lay.block_align)) +
                                      chunk("data", data));
        const std::int32_t size = static_cast<std::int32_t>(data.size());
        const long frames_per_channel = size / lay.block_align / lay.channels;
        std::vector<option_set> sets = option_sets;
        sets.push_back({{"-s", "1"}, false, true, 32768, frames_per_channel});
        // -s m for groups of about f frames; m of 0 averages nothing.
        for (long f : {2, 3, 4, 5, 7, 4096, 5000}) {
            const long m = frames_per_channel / f;
            sets.push_back({{"-i", "-s", std::to_string(m)}, true, true, 32768, m > 0 ? frames_per_channel / m : 1});
        }
        for (const auto& set : sets) {
            SCOPED_TRACE(std::to_string(lay.channels) + " x " + std::to_string(lay.bits) + " bits, align " +
                         std::to_string(lay.block_align) + ", options " +
                         (set.options.empty() ? "" : set.options[0] + " " + set.options.back()));
            std::vector<int> coded = averaged(set.invert ? negated(values) : values, set.factor);
            const long peak = peak_of(values);
            const std::string lines =
                std::to_string(lay.bits) + " bit data, Channels = " + std::to_string(lay.channels) + "\n" +
                report(peak, static_cast<int>((set.peak_level - peak) * 100 / set.peak_level), !set.u255);
            // Through the release buffers at every processor level, and
            // through buffers of a few frames and blocks of 37, where every
            // refill and block end falls inside the chunk.
            for (const char* program : {KESTREL_BIN, KESTREL_SMALL_BIN})
                for (const std::string& level : levels) {
                    SCOPED_TRACE(level);
                    kestrel = program;
                    how.env = {"KESTREL_CPU=" + level};
                    check(file, set.options, lines, 0, codes(coded, set.u255, set.peak_level));
                }
            kestrel = KESTREL_BIN;
            how.env.clear();
        }
    }
}

TEST_F(conversion, output_size_sets_the_factor)
{
    std::vector<int> mono400, stereo400;
    for (int i = 0; i < 400; ++i) {
        mono400.push_back(i * 80 - 16000);
        stereo400.push_back((i * 37) % 20000 - 10000);
    }
    std::vector<int> stereo_values;
    for (int i = 0; i < 400; i += 2)
        stereo_values.push_back((stereo400[i] + stereo400[i + 1]) / 2);
    const std::string mono = wav16(mono400), stereo = wav16(stereo400, 2);
    const std::string mono_report = format16 + report(16000, 51);
    const std::string stereo_report =
        stereo16 + report(peak_of(stereo_values), headroom_of(peak_of(stereo_values)));

    check(mono, {"-s", "100"}, mono_report, 0, codes(averaged(mono400, 4)));
    check(stereo, {"-s", "100"}, stereo_report, 0, codes(stereo_values));
    check(mono, {"-s", "30"}, mono_report, 0, codes(averaged(mono400, 13)));
    check(mono, {"-s", "401"}, mono_report, 0, codes(mono400));
    check(mono, {"-s", "0"}, mono_report, 0, codes(mono400));
    check(mono, {"-s", "-100"}, mono_report, 0, codes(mono400));
    check(mono, {"-s", "1", "-i"}, mono_report, 0, codes(averaged(negated(mono400), 400)));
    // 7 frames at factor 14 / 2 / 1 / 2 = 3: the seventh is dropped.
    std::vector<int> seven = {1000, 2000, 3000, 4000, 5000, 6000, 7000};
    check(wav16(seven), {"-s", "2"}, format16 + report(7000, 78), 0,
          codes({2000, 5000}));
}

TEST_F(conversion, large_factors_average_without_overflow)
{
    // 131072 loud frames in one group: a 32-bit sum would overflow.
    std::vector<int> loud(131072, 32767);
    check(wav16(loud), {"-s", "1"}, format16 + report(32767, 0), 0, codes({32767}));
    check(wav16(loud), {"-s", "1", "-i"}, format16 + report(32767, 0), 0, codes({-32767}));
    // Factor 40000 on 120001 frames: three bytes.
    std::vector<int> ramp;
    for (int i = 0; i < 120001; ++i)
        ramp.push_back(i % 1000 - 500);
    check(wav16(ramp), {"-s", "3"}, format16 + report(500, 98), 0, codes(averaged(ramp, 40000)));
}

TEST_F(conversion, declared_sizes_and_truncation)
{
    const std::string fmt16 = fmt_chunk(1, 16);
    const std::string tail = chunk("junk", "ab");
    // Size 5: three frames, the third taking the pad byte; the walk goes on.
    check(riff(fmt16 + chunk_declared("data", 5, samples16({10, 20, 30})) + tail +
               chunk("data", samples16({40}))),
          {}, format16 + report(30, 99) + report(40, 99), 0, codes({10, 20, 30, 40}));
    // Size 0 converts nothing.
    check(riff(fmt16 + chunk("data", "") + tail), {}, format16 + report(0, 100), 0, "");
    // A size just below those of streamed files, cut short, is fatal.
    check(riff(fmt16 + chunk_declared("data", 0x7FFEFFFF, samples16({1, 2, 3}))), {},
          format16 + "Unexpected end of data\n", 1, codes({1, 2, 3}),
          "data chunk cut short: 6 of 2147418111 bytes present");
    // Two data chunks go to one output, each with its report.
    check(riff(fmt16 + chunk("data", samples16({100})) + tail + chunk("data", samples16({-8000, 50}))),
          {"-l"}, format16 + report(100, 99, true) + report(8000, 75, true), 0,
          codes({100, -8000, 50}, false));
    // Cut between two frames and inside one: fatal, no report, the codes
    // of whole frames kept.
    const std::string whole = chunk_declared("data", 8, samples16({1000, 2000, 3000, 4000}));
    for (std::size_t keep : {8u + 4u, 8u + 5u, 8u + 0u})
        check(riff(fmt16 + whole.substr(0, keep)), {}, format16 + "Unexpected end of data\n", 1,
              codes({1000, 2000, 3000, 4000}).substr(0, (keep - 8) / 2),
              "data chunk cut short: " + std::to_string(keep - 8) + " of 8 bytes present");
}

TEST_F(conversion, headroom)
{
    const struct {
        const char* peak_level;
        int sample;
        long peak;
        int headroom;
    } cases[] = {
        {"200", 600, 600, -200},   {"200", 201, 201, 0},     {"200", 202, 202, -1},
        {"10", -32768, 32768, -327580},                      {"32768", 16384, 16384, 50},
        {"32768", -32768, 32768, 0},                         {"2147483647", 32767, 32767, 99},
        {"1", 0, 0, 100},
    };
    for (const auto& c : cases) {
        int level = std::atoi(c.peak_level);
        check(wav16({c.sample}), {"-p", c.peak_level}, format16 + report(c.peak, c.headroom), 0,
              codes({c.sample}, true, level));
    }
}

// Data ending just before, at and just after the reader's buffer size and
// twice it, for frames that do and do not straddle a buffer's end.
TEST_F(conversion, buffer_boundaries)
{
    const long B = static_cast<long>(stream_buffer_size);
    const struct {
        int channels, bits;
    } layouts[] = {{2, 16}, {1, 24}, {1, 8}};
    for (const auto& l : layouts) {
        const int align = l.channels * l.bits / 8;
        for (const std::string& list : {std::string(), chunk("LIST", "xy")}) {
            const std::string head = fmt_chunk(l.channels, l.bits) + list;
            const long start = 12 + static_cast<long>(head.size()) + 8;
            for (long k : {1L, 2L}) {
                for (long delta = -2; delta <= 2; ++delta) {
                    const long frames = (k * B - start) / align + delta;
                    std::string data;
                    std::vector<int> values;
                    for (long i = 0; i < frames; ++i) {
                        int v = static_cast<int>((i * 7919) % 65536) - 32768;
                        if (l.bits == 8)
                            v &= ~0xFF;
                        for (int c = 0; c < l.channels; ++c) {
                            if (l.bits == 8)
                                data += static_cast<char>((v >> 8) + 128);
                            if (l.bits == 24)
                                data += static_cast<char>(i);
                            if (l.bits >= 16)
                                data += le16(static_cast<std::uint32_t>(v) & 0xFFFF);
                        }
                        values.push_back(v);
                    }
                    SCOPED_TRACE(std::to_string(l.bits) + " bits, " + std::to_string(frames) +
                                 " frames from " + std::to_string(start));
                    const std::string format_line = std::to_string(l.bits) + " bit data, Channels = " +
                                                    std::to_string(l.channels) + "\n";
                    const std::string lines =
                        format_line + report(peak_of(values), headroom_of(peak_of(values)));
                    check(riff(head + chunk("data", data)), {}, lines, 0, codes(values));
                    // The same data one byte short: every whole frame but the last.
                    std::string cut = riff(head + chunk_declared("data", static_cast<std::uint32_t>(data.size()), data));
                    cut.pop_back();
                    values.pop_back();
                    check(cut, {}, format_line + "Unexpected end of data\n", 1, codes(values),
                          "data chunk cut short: " + std::to_string(data.size() - 1) + " of " +
                              std::to_string(data.size()) + " bytes present");
                }
            }
        }
    }
}

}  // namespace
