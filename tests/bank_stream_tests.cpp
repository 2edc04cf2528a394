// kestrel-bank a block at a time: a sound coded as its values come (one
// coder at a peak level known before) and one held whole first (for the
// table's figures of every coder) make the same bank, and a long sound's
// codes, written as text a block at a time, are those of the model.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support.h"

namespace {

class bank_stream : public in_temp_dir {
protected:
    run_result make_bank(const std::vector<std::string>& args)
    {
        return run_program(KESTREL_BANK_BIN, "kestrel-bank", args);
    }
};

std::vector<int> sound(std::size_t n, double freq, double rate, double amp)
{
    std::vector<int> v;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        v.push_back(static_cast<int>(std::lround(amp * std::sin(2 * M_PI * freq * t) * (0.6 + 0.4 * std::sin(7 * t)))));
    }
    return v;
}

std::string doubles(const std::vector<int>& values)
{
    std::string s;
    for (int v : values) {
        const double d = v / 32768.0;
        std::uint64_t b;
        std::memcpy(&b, &d, 8);
        s += le32(static_cast<std::uint32_t>(b)) + le32(static_cast<std::uint32_t>(b >> 32));
    }
    return s;
}

// Sounds longer than the blocks they come in (three seconds of 48 kHz
// stereo are more than one buffer of frames), two data chunks at two
// rates, 64-bit floating point, a square wave whose resampling clips, and
// silence of no samples.
TEST_F(bank_stream, coded_as_it_comes_or_held_first_the_bank_is_the_same)
{
    const std::vector<int> stereo = sound(2 * 144000, 523, 96000, 20000);
    std::vector<int> square;
    for (int i = 0; i < 20000; ++i)
        square.push_back(i / 40 % 2 ? 32767 : -32768);
    const std::map<std::string, std::string> inputs = {
        {"long.wav", riff(chunk("fmt ", fmt_body(2, 16, 4, 1, 48000)) + chunk("data", samples16(stereo)))},
        {"two.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 22050)) + chunk("data", samples16(sound(5000, 300, 22050, 9000))) +
                         chunk("fmt ", fmt_body(1, 16, 2, 1, 44100)) + chunk("data", samples16(sound(7000, 900, 44100, 12000))))},
        {"wide.wav", riff(chunk("fmt ", fmt_body(1, 64, 8, 3, 44100)) + chunk("data", doubles(sound(30000, 1200, 44100, 15000))))},
        {"square.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 16000)) + chunk("data", samples16(square)))},
        {"empty.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 8000)) + chunk("data", ""))},
    };
    const std::vector<std::vector<std::string>> options = {
        {"-r", "8000"},
        {"-r", "16000", "-c", "ima4", "--preview", "pv"},
        {"-r", "11025", "-c", "pcm8s2", "-i", "-b", "8"},
        {"-r", "8000", "-l", "-p", "20000", "--asm"},
    };
    for (const auto& o : options) {
        std::string shown;
        for (const std::string& a : o)
            shown += a + " ";
        SCOPED_TRACE(shown);
        std::map<std::string, std::string> banks[2];
        for (int quiet = 0; quiet < 2; ++quiet) {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directory(dir);
            for (const auto& [name, bytes] : inputs)
                put(name, bytes);
            std::vector<std::string> args = o;
            if (quiet)
                args.push_back("-q");
            for (const char* a : {"-o", "bank.c", "long.wav", "two.wav", "wide.wav", "square.wav", "empty.wav"})
                args.push_back(a);
            const run_result r = make_bank(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.empty(), quiet == 1) << r.out;
            banks[quiet] = files();
        }
        EXPECT_TRUE(banks[0] == banks[1]);
        EXPECT_NE(banks[1].find("bank.c"), banks[1].end());
    }
}

// A long sound alone, with cores to spare, is measured on a thread of its
// own as it is coded: its figures on the page are those of the same sound
// held first and measured at once.
TEST_F(bank_stream, a_long_sound_measured_beside_its_coding_has_the_same_figures)
{
    std::string bytes;
    for (int v : sound(150000, 700, 48000, 25000))
        bytes += static_cast<char>((v >> 8) + 128);
    put("long8.wav", riff(chunk("fmt ", fmt_body(1, 8, 1, 1, 48000)) + chunk("data", bytes)));
    std::string pages[2];
    for (int quiet = 0; quiet < 2; ++quiet) {
        std::vector<std::string> args = {"--report", "r.html", "-o", "bank.c", "long8.wav"};
        if (quiet)
            args.insert(args.begin(), "-q");
        const run_result r = make_bank(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The table of figures and the sound's section: the command
        // line and the hints differ with -q.
        const std::string page = get("r.html");
        const std::size_t table = page.find("<table class=\"sounds\">"), section = page.find("<section");
        ASSERT_NE(table, std::string::npos);
        ASSERT_NE(section, std::string::npos);
        pages[quiet] = page.substr(table, page.find("</table>", table) - table) + page.substr(section);
    }
    EXPECT_TRUE(pages[0] == pages[1]);
    EXPECT_NE(pages[1].find(" dB</p>"), std::string::npos);
}

// A sound of more codes than the bank writes as text at once: the array's
// codes, and with --asm the binary file's, are the model's, byte for byte.
TEST_F(bank_stream, a_long_sound_s_codes_are_the_model_s)
{
    const std::vector<int> v = sound(1100000, 440, 8000, 30000);
    put("long.wav", wav16(v));
    const std::string expected = codes(v);
    ASSERT_EQ(make_bank({"-q", "-o", "bank.c", "long.wav"}).status, 0);
    // Rows of 16 codes, each after a newline and four spaces.
    std::string rows = "bank_long_codes[1100000] = {";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        char cell[12];
        std::snprintf(cell, sizeof cell, "%s0x%02x,", i % 16 ? " " : "\n    ",
                      static_cast<unsigned char>(expected[i]));
        rows += cell;
    }
    rows += "\n};\n";
    const std::string c = get("bank.c");
    EXPECT_NE(c.find(rows), std::string::npos);
    ASSERT_EQ(make_bank({"-q", "--asm", "-o", "bank.c", "long.wav"}).status, 0);
    EXPECT_TRUE(get("bank.bin") == expected);
}

}  // namespace
