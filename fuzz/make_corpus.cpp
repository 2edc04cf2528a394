// Writes the fuzzers' seed corpora: small WAVE files behind the settings
// bytes that fuzz_convert reads, into the first folder given, and code
// files behind fuzz_expand's, into the second.  Each seed is written at
// several processor levels, buffers and blocks, and some with streams
// that fail.
#include <cstdio>
#include <string>
#include <vector>

#include "wave_bytes.h"

namespace {

// flags: 1 invert, 2 linear, 4 size given, 8 floating point taken,
// 16 values written.
std::string settings(int flags, std::uint32_t peak = 32768, std::uint32_t size = 0)
{
    return std::string(1, static_cast<char>(flags)) + le32(peak) + le32(size);
}

// The stream settings: level, the two buffers, the block, the flags (1 the
// reader fails, 2 the writer fails, 4 closing fails, 8 a regular file,
// 16 a kept output, 32 which exists) and the two points of failure.
std::string streams(int level, int reader, int writer, int block, int flags = 0, int read_fails = 0,
                    int write_fails = 0)
{
    return std::string{static_cast<char>(level), static_cast<char>(reader), static_cast<char>(writer),
                       static_cast<char>(block), static_cast<char>(flags)} +
           le16(read_fails) + le16(write_fails);
}

// Small buffers and blocks of a few frames at the portable level, middle
// ones at the next, the largest at the best.
const std::vector<std::string> shapes = {streams(0, 0, 0, 6), streams(1, 60, 40, 16), streams(2, 255, 255, 63)};

bool write_file(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

// A file of one data chunk in an extensible format chunk.
std::string extensible(int channels, int bits, int valid, const std::string& data)
{
    return riff(chunk("fmt ", fmt_extensible_body(channels, bits, valid, channels * bits / 8)) +
                chunk("data", data));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus convert-folder expand-folder\n");
        return 2;
    }
    std::vector<int> ramp;
    for (int i = 0; i < 40; ++i)
        ramp.push_back(i * 1500 - 30000);
    std::string noise;
    for (unsigned v = 1, i = 0; i < 400; ++i) {
        v = v * 1103515245u + 12345u;
        noise += static_cast<char>(v >> 23);
    }
    const std::string bytes8("\x00\x40\x80\xC0\xFF\x7F\x01", 7);
    std::vector<std::pair<std::string, std::string>> seeds = {
        {"mono16", settings(8) + wav16(ramp)},
        {"stereo16_two_data", settings(0) + riff(fmt_chunk(2, 16) + chunk("data", samples16(ramp)) +
                                                       chunk("LIST", "abc") + chunk("data", samples16({1, -1})))},
        {"mono8_odd_list", settings(2) + riff(chunk("LIST", "xyz") + fmt_chunk(1, 8) + chunk("data", bytes8))},
        {"stereo8_factor", settings(4, 32768, 3) + riff(fmt_chunk(2, 8) + chunk("data", bytes8 + bytes8))},
        {"stereo24", settings(1) + riff(fmt_chunk(2, 24) + chunk("data", noise))},
        {"mono32", settings(8) + riff(fmt_chunk(1, 32) + chunk("data", std::string(32, '\x81')))},
        {"fmt18_caps", settings(10, 200) + riff(chunk("FMT ", fmt_body(1, 16, 2) + le16(0)) +
                                                      chunk("DATA", samples16(ramp)))},
        {"data_first", settings(8) + riff(chunk("data", samples16(ramp)) + fmt_chunk(1, 16))},
        {"size_minus_one", settings(8) + riff(chunk_declared("junk", 0xFFFFFFFF, "") + fmt_chunk(1, 16) +
                                                    chunk_declared("data", 0xFFFFFFFF, "") +
                                                    chunk("data", samples16(ramp)))},
        {"short_frames", settings(0, 1) + riff(chunk("fmt ", fmt_body(2, 16, 3)) +
                                                     chunk_declared("data", 7, samples16(ramp)))},
        {"declared_large", settings(4, 10, 1) + riff(fmt_chunk(1, 16) +
                                                           chunk_declared("data", 0x7FFFFFFF, samples16(ramp)))},
        {"values_averaged", settings(20, 32768, 5) + riff(fmt_chunk(2, 16) + chunk("data", noise))},
        {"float_stereo", settings(8) + riff(chunk("fmt ", fmt_body(2, 32, 8, 3)) + chunk("data", noise))},
        {"double_mono_averaged", settings(12, 32768, 9) + riff(chunk("fmt ", fmt_body(1, 64, 8, 3)) + chunk("data", noise))},
        {"empty", settings(0)},
    };
    // Seeds with streams of their own.
    std::vector<std::pair<std::string, std::string>> streamed;
    // Every layout the converter accepts, as extensible PCM.
    for (int channels : {1, 2})
        for (auto [bits, valid] : {std::pair{8, 8}, {16, 16}, {16, 12}, {24, 24}, {24, 20}, {32, 32}, {32, 24}})
            seeds.push_back({"extensible_" + std::to_string(channels) + "x" + std::to_string(bits) + "_" +
                                 std::to_string(valid),
                             settings(0) + extensible(channels, bits, valid, noise)});
    // The sizes that programs write when the length is not known, on a
    // regular file with -s: the file's size sets the factor.
    for (std::uint32_t placeholder : {0xFFFFFFFFu, 0x80000000u, 0x7FFFF000u, 0x7FFF0000u})
        streamed.push_back({"placeholder_" + std::to_string(placeholder),
                         settings(4, 32768, 7) + streams(2, 40, 40, 20, 8) +
                             riff(fmt_chunk(2, 16) + chunk_declared("data", placeholder, noise))});
    // Readers that fail in the header, in the data and at a refill;
    // writers that fail at once, mid-way, and on closing.
    const std::string file = riff(fmt_chunk(2, 16) + chunk("data", noise));
    for (auto [name, s] : {std::pair<const char*, std::string>{"read_fails_in_header", streams(0, 0, 0, 6, 1, 20)},
                           {"read_fails_in_data", streams(1, 40, 40, 16, 1, 101)},
                           {"read_fails_at_refill", streams(2, 255, 255, 63, 1, 2000)},
                           {"write_fails_at_once", streams(0, 0, 0, 6, 2, 0, 0)},
                           {"write_fails_midway", streams(2, 40, 40, 16, 2, 0, 30)},
                           {"close_fails", streams(1, 60, 60, 30, 4)},
                           {"kept_new", streams(2, 60, 60, 30, 8 | 16, 7)},
                           {"kept_existing", streams(1, 60, 60, 30, 16 | 32)}})
        streamed.push_back({name, settings(0) + s + file});

    for (const auto& [name, bytes] : seeds)
        for (std::size_t k = 0; k < shapes.size(); ++k)
            streamed.push_back({name + "_" + std::to_string(k), bytes.substr(0, 9) + shapes[k] + bytes.substr(9)});
    for (const auto& [name, bytes] : streamed)
        if (!write_file(std::string(argv[1]) + "/" + name, bytes))
            return 1;

    // fuzz_expand: coder flags, the peak level and bits, the streams, a
    // name for the table, the codes.
    std::string codes;
    for (int c = 0; c < 256; ++c)
        codes += static_cast<char>(c);
    auto expand = [&](int flags, std::uint32_t peak, int bits, const std::string& s, const std::string& name) {
        return std::string(1, static_cast<char>(flags)) + le32(peak) + std::string(1, static_cast<char>(bits)) + s +
               std::string(1, static_cast<char>(name.size())) + name + codes;
    };
    const std::vector<std::pair<std::string, std::string>> expand_seeds = {
        {"dac11", expand(0, 32768, 11, shapes[1], "table")},
        {"dac8_linear", expand(1, 1000, 8, shapes[0], "x")},
        {"signed_reserved", expand(0, 32767, 0, shapes[2], "__x")},
        {"keyword", expand(1, 32768, 12, shapes[2], "register")},
        {"not_identifier", expand(0, 5, 16, shapes[0], "9a-b?\"\\*/?\?=")},
        {"limits_name", expand(0, 300, 4, shapes[1], "INT8_WIDTH")},
        {"write_fails", expand(0, 32768, 0, streams(1, 40, 40, 16, 2, 0, 100), "t")},
        {"read_fails", expand(0, 32768, 0, streams(2, 40, 40, 16, 1, 50), "t")},
        {"close_fails", expand(1, 32768, 0, streams(0, 80, 80, 16, 4), "t")},
        {"files", expand(1, 32768, 0, streams(1, 80, 80, 16, 8 | 16 | 32, 3), "t")},
    };
    for (const auto& [name, bytes] : expand_seeds)
        if (!write_file(std::string(argv[2]) + "/" + name, bytes))
            return 1;
    return 0;
}
