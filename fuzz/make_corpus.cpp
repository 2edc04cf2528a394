// Writes the fuzzer's seed corpus, small WAVE files each behind the 9
// settings bytes that fuzz_convert reads, into the folder given.
#include <cstdio>
#include <string>
#include <vector>

#include "wave_bytes.h"

namespace {

// flags: 1 invert, 2 linear, 4 size given, 8 verbose.
std::string settings(int flags, std::uint32_t peak = 32768, std::uint32_t size = 0)
{
    return std::string(1, static_cast<char>(flags)) + le32(peak) + le32(size);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus folder\n");
        return 2;
    }
    std::vector<int> ramp;
    for (int i = 0; i < 40; ++i)
        ramp.push_back(i * 1500 - 30000);
    const std::string bytes8("\x00\x40\x80\xC0\xFF\x7F\x01", 7);
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"mono16", settings(8) + wav16(ramp)},
        {"stereo16_two_data", settings(0) + riff(fmt_chunk(2, 16) + chunk("data", samples16(ramp)) +
                                                 chunk("LIST", "abc") + chunk("data", samples16({1, -1})))},
        {"mono8_odd_list", settings(2) + riff(chunk("LIST", "xyz") + fmt_chunk(1, 8) + chunk("data", bytes8))},
        {"stereo8_factor", settings(4, 32768, 3) + riff(fmt_chunk(2, 8) + chunk("data", bytes8 + bytes8))},
        {"stereo24", settings(1) + riff(fmt_chunk(2, 24) + chunk("data", std::string(60, '\x31')))},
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
        {"empty", settings(0)},
    };
    for (const auto& [name, bytes] : seeds) {
        std::string path = std::string(argv[1]) + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
