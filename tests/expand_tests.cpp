// kestrel-expand: the expansion table, its command line, and the sound
// quality of a round trip through both programs.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert.h"
#include "expand.h"
#include "support.h"

namespace {

int code_of(bool u255, std::int32_t v, std::int32_t peak)
{
    return u255 ? u255law(v, peak) : linear(v, peak);
}

TEST(expansion, every_code_comes_back)
{
    for (bool u255 : {true, false})
        for (std::int32_t peak : {32768, 1000, 1}) {
            SCOPED_TRACE(std::string(u255 ? "u255law" : "linear") + " at " + std::to_string(peak));
            bool given[256] = {};
            for (std::int32_t v = -32768; v <= 32767; ++v)
                given[code_of(u255, v, peak)] = true;
            expansion table;
            build_expansion(table, u255, peak);
            for (int c = 0; c < 256; ++c) {
                int again = code_of(u255, table.sample[c], peak);
                if (given[c])
                    EXPECT_EQ(again, c) << "code " << c;
                else  // stands in for the nearest code given, on its side of zero
                    EXPECT_EQ(again >= 0x80, c >= 0x80) << "code " << c;
                EXPECT_TRUE(given[again]);
            }
            // Codes in the order of their values expand in that order too.
            for (int c = 0x81; c < 256; ++c)
                EXPECT_GE(table.sample[c], table.sample[c - 1]);
        }
}

TEST(expansion, middles_of_the_ranges)
{
    expansion table;
    build_expansion(table, true, 32768);
    EXPECT_EQ(table.sample[0x80], 2);    // 0..5
    EXPECT_EQ(table.sample[0x81], 8);    // 6..11
    EXPECT_EQ(table.sample[0x00], -3);   // -5..-1
    EXPECT_EQ(table.sample[0x01], -8);   // -11..-6, halved toward zero like 6..11
    build_expansion(table, false, 32768);
    EXPECT_EQ(table.sample[0x80], 0);    // -255..255
    EXPECT_EQ(table.sample[0x81], 383);  // 256..511
    EXPECT_EQ(table.sample[0x7F], -383); // -511..-256
    EXPECT_EQ(table.sample[0x00], -32768);
    EXPECT_EQ(table.sample[0xFF], 32639); // 32512..32767
    // At peak level 1 the linear coder gives only 0x00, 0x80 and 0xFF.
    build_expansion(table, false, 1);
    EXPECT_EQ(table.sample[0x40], table.sample[0x00]);
    EXPECT_EQ(table.sample[0xBF], table.sample[0x80]);
    EXPECT_EQ(table.sample[0xC0], table.sample[0xFF]);
}

std::string wave16_header(std::uint32_t rate, std::uint32_t data_bytes)
{
    return "RIFF" + le32(36 + data_bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
           le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data_bytes);
}

class expand_cli : public in_temp_dir {
protected:
    run_result expand(const std::vector<std::string>& args)
    {
        return run_program(KESTREL_EXPAND_BIN, "kestrel-expand", args);
    }
};

TEST_F(expand_cli, writes_a_canonical_wave_file)
{
    expansion mu, lin;
    build_expansion(mu, true, 32768);
    build_expansion(lin, false, 1000);
    const std::string codes = std::string("\x80\xFF\x7F\x00\x12", 5);
    auto samples = [&](const expansion& t) {
        std::vector<int> v;
        for (unsigned char c : codes)
            v.push_back(t.sample[c]);
        return samples16(v);
    };
    put("kick.bin", codes);
    put("kick.wav", "the original");

    run_result r = expand({"kick.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(get("kick.bin.wav"), wave16_header(8000, 10) + samples(mu));
    EXPECT_EQ(get("kick.wav"), "the original");

    r = expand({"-l", "-p", "1000", "-r", "22050", "-o", "-", "kick.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, wave16_header(22050, 10) + samples(lin));

    r = expand({"-lp1000", "-r22050", "-o", "out.wav", "kick.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("out.wav"), wave16_header(22050, 10) + samples(lin));

    put("empty.bin", "");
    EXPECT_EQ(expand({"empty.bin"}).status, 0);
    EXPECT_EQ(get("empty.bin.wav"), wave16_header(8000, 0));
}

TEST_F(expand_cli, errors_and_usage)
{
    put("kick.bin", "\x80\x81");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"nope.bin", "kick.bin"}, 1, "kestrel-expand: nope.bin: No such file or directory\n"},
        {{"-o", "kick.bin", "kick.bin"}, 1, "kestrel-expand: kick.bin: output file is the input file\n"},
        {{"-o", "./kick.bin", "kick.bin"}, 1, "kestrel-expand: ./kick.bin: output file is the input file\n"},
        {{"-o", "/dev/full", "kick.bin"}, 1, "kestrel-expand: /dev/full: write error\n"},
        {{"-o", "no/such/dir.wav", "kick.bin"}, 1,
         "kestrel-expand: no/such/dir.wav: No such file or directory\n"},
        {{"."}, 1, "kestrel-expand: .: Is a directory\n"},
    };
    for (const auto& c : cases) {
        run_result r = expand(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(get("kick.bin"), "\x80\x81");
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/kick.bin.wav"));  // made by the first case

    run_result help = expand({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: kestrel-expand [-l] [-p n] [-r rate] [-o out.wav] file.bin ...\n", 0), 0u);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"-x", "kick.bin"}, {"-r", "0", "kick.bin"}, {"-r", "12k", "kick.bin"},
             {"-o", "a.wav", "kick.bin", "kick.bin"}, {"kick.bin", "-p"}, {"-p"}}) {
        run_result r = expand(args);
        EXPECT_EQ(r.status, args.size() == 2 && args[0] == "kick.bin" ? 1 : 2);
    }
}

// Signal-to-noise ratio in dB of y against x.
double snr(const std::vector<int>& x, const std::vector<int>& y)
{
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        signal += static_cast<double>(x[i]) * x[i];
        noise += static_cast<double>(x[i] - y[i]) * (x[i] - y[i]);
    }
    return 10 * std::log10(signal / noise);
}

// The samples of a 16-bit mono WAVE file.
std::vector<int> wave_samples(const std::string& bytes)
{
    std::vector<int> v;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = static_cast<unsigned char>(bytes[at + 4]) |
                             static_cast<unsigned char>(bytes[at + 5]) << 8 |
                             static_cast<unsigned char>(bytes[at + 6]) << 16 |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 7])) << 24;
        if (bytes.compare(at, 4, "data") == 0) {
            for (std::size_t i = at + 8; i + 1 < bytes.size() && i < at + 8 + size; i += 2)
                v.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                      static_cast<unsigned char>(bytes[i + 1]) << 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return v;
}

class quality : public expand_cli {
protected:
    // Through kestrel and back with the coder of the options; the SNR.
    double round_trip(const std::vector<std::string>& options)
    {
        std::vector<std::string> args = options;
        args.push_back("x.wav");
        EXPECT_EQ(run(args).status, 0);
        std::vector<std::string> back = options;
        back.push_back("x.bin");
        EXPECT_EQ(expand(back).status, 0);
        std::vector<int> in = wave_samples(get("x.wav")), out = wave_samples(get("x.bin.wav"));
        EXPECT_EQ(in.size(), out.size());
        return snr(in, out);
    }
};

TEST_F(quality, full_scale_sine)
{
    std::vector<int> sine;
    for (int n = 0; n < 8000; ++n)
        sine.push_back(static_cast<int>(std::lround(32767 * std::sin(2 * M_PI * 1000 * n / 8000.0))));
    put("x.wav", wav16(sine));
    double mu = round_trip({}), lin = round_trip({"-l"});
    std::printf("full-scale 1 kHz sine: u255law %.1f dB, linear %.1f dB\n", mu, lin);
    EXPECT_GT(mu, 30.0);
    EXPECT_GT(lin, 48.0);
}

TEST_F(quality, recorded_voice)
{
    if (std::system("command -v espeak-ng > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::string cmd = "cd '" + dir +
                            "' && espeak-ng -w x.wav 'Kestrel turns wave files into bytes for small "
                            "players and chips.' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    double mu = round_trip({}), lin = round_trip({"-l"});
    std::printf("espeak-ng voice: u255law %.1f dB, linear %.1f dB\n", mu, lin);
    EXPECT_GT(mu, 25.0);
    EXPECT_GT(lin, 20.0);
}

}  // namespace
