// kestrel-bank: each sound's array against kestrel's own codes for the
// same options, the table against kestrel-expand's, and a failed input
// that leaves no bank.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "emit/c_text.h"
#include "reference.h"
#include "support.h"

namespace {

class bank : public in_temp_dir {
protected:
    run_result make_bank(const std::vector<std::string>& args)
    {
        return run_program(KESTREL_BANK_BIN, "kestrel-bank", args);
    }

    // The numbers between "NAME... = {" and "};" in a C source.
    static std::vector<long> numbers_of(const std::string& source, const std::string& name)
    {
        std::vector<long> v;
        std::string::size_type at = source.find(name);
        if (at == std::string::npos)
            return v;
        at = source.find("= {", at) + 3;
        const std::string::size_type end = source.find("};", at);
        while (at < end) {
            const std::string::size_type next = source.find_first_of(",}", at);
            const std::string item = source.substr(at, next - at);
            if (item.find_first_of("0123456789") != std::string::npos && item.find("/*") == std::string::npos)
                v.push_back(std::stol(item, nullptr, 0));
            at = next + 1;
        }
        return v;
    }

    static std::string bytes_of(const std::vector<long>& v)
    {
        std::string s;
        for (long b : v)
            s += static_cast<char>(b);
        return s;
    }
};

// For the same options a sound's array holds exactly what kestrel writes,
// for every layout; -r picks the factor kestrel's -s would give.
TEST_F(bank, arrays_hold_kestrels_codes)
{
    const struct {
        int channels, bits, block_align;
    } layouts[] = {{1, 8, 1}, {2, 8, 2}, {1, 16, 2}, {2, 16, 4}, {2, 24, 6}, {1, 24, 4}, {2, 32, 8}};
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"-l"}, {"-i"}, {"-p", "1000"}, {"-s", "50"}, {"-l", "-i", "-s", "7"}};
    std::uint32_t seed = 99;
    for (const auto& lay : layouts) {
        std::string data;
        for (int i = 0; i < 3000 * lay.block_align; ++i) {
            seed = seed * 1103515245u + 12345u;
            data += static_cast<char>(seed >> 23);
        }
        put("x.wav", riff(chunk("fmt ", fmt_body(lay.channels, lay.bits, lay.block_align, 1, 24000)) +
                          chunk("data", data)));
        for (auto options : option_sets) {
            SCOPED_TRACE(std::to_string(lay.channels) + " x " + std::to_string(lay.bits) + " bits, " +
                         (options.empty() ? "" : options[0]));
            std::vector<std::string> k = options, b = options;
            k.insert(k.end(), {"-o", "x.bin", "x.wav"});
            b.insert(b.end(), {"-q", "-o", "bank.c", "x.wav"});
            ASSERT_EQ(run(k).status, 0);
            run_result r = make_bank(b);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, "");
            const std::string codes = get("x.bin");
            EXPECT_EQ(bytes_of(numbers_of(get("bank.c"), "bank_x_codes[")), codes);
            EXPECT_NE(get("bank.c").find("bank_x_codes, " + std::to_string(codes.size()) + "u"),
                      std::string::npos);
        }
    }
    // -r at the input's own rate resamples nothing.
    ASSERT_EQ(run({"-o", "x.bin", "x.wav"}).status, 0);
    ASSERT_EQ(make_bank({"-q", "-r", "24000", "-o", "bank.c", "x.wav"}).status, 0);
    EXPECT_EQ(bytes_of(numbers_of(get("bank.c"), "bank_x_codes[")), get("x.bin"));
}

// A sine of freq Hz at rate, amplitude amp, seconds long, as 16-bit values.
std::vector<int> sine(double freq, std::uint32_t rate, double amp, double seconds)
{
    std::vector<int> v;
    for (int n = 0; n < static_cast<int>(rate * seconds); ++n)
        v.push_back(static_cast<int>(std::lround(amp * std::sin(2 * M_PI * freq * n / rate))));
    return v;
}

// -r gives exactly the rate asked from any input rate, the length the
// input's frames make at it, and the sound band-limited to it: a tone
// below the new Nyquist frequency plays as it would have been recorded at
// that rate, one above it is gone.
TEST_F(bank, resampling_gives_the_rate_asked)
{
    const reference_expansion table(true, 32768);
    for (std::uint32_t rate : {11025u, 22050u, 44100u, 48000u, 96000u}) {
        SCOPED_TRACE(rate);
        const std::vector<int> kept = sine(1000, rate, 16000, 0.25), gone = sine(4600, rate, 16000, 0.25);
        std::string data = samples16(kept);
        put("kept.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, rate)) + chunk("data", samples16(kept))));
        put("gone.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, rate)) + chunk("data", samples16(gone))));
        run_result r = make_bank({"-q", "-r", "8000", "-o", "bank.c", "kept.wav", "gone.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string source = get("bank.c");
        const std::uint64_t length = (kept.size() * 8000ull + rate / 2) / rate;
        EXPECT_NE(source.find("bank_kept_codes, " + std::to_string(length) + "u, " + std::to_string(length) + "u, 0u, 8000u, " + std::to_string(rate) +
                              "u, 1u, "),
                  std::string::npos);
        const std::string codes = bytes_of(numbers_of(source, "bank_kept_codes[")),
                          silence = bytes_of(numbers_of(source, "bank_gone_codes["));
        ASSERT_EQ(codes.size(), length);
        ASSERT_EQ(silence.size(), length);
        // Away from the ends, where the filter meets the silence around.
        double signal = 0, noise = 0, left = 0;
        for (std::size_t n = 100; n + 100 < length; ++n) {
            const double want = 16000 * std::sin(2 * M_PI * 1000 * static_cast<double>(n) / 8000);
            const double got = table.sample[static_cast<unsigned char>(codes[n])];
            signal += want * want;
            noise += (want - got) * (want - got);
            left = std::max(left, std::fabs(table.sample[static_cast<unsigned char>(silence[n])]));
        }
        EXPECT_GT(10 * std::log10(signal / noise), 34.0);
        EXPECT_LT(left, 40.0);  // -52 dB of the tone's amplitude, and the codes' resolution there
    }
    // Above the input's rate: more bytes, no more sound, and a warning.
    put("low.wav", wav16(sine(1000, 8000, 16000, 0.1)));
    run_result r = make_bank({"-q", "-r", "22050", "-o", "bank.c", "low.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kestrel-bank: warning: low.wav: 8000 Hz raised to 22050 Hz: more bytes, no more sound\n");
    EXPECT_NE(get("bank.c").find("bank_low_codes, 2205u, 2205u, 0u, 22050u, 8000u, 1u, "), std::string::npos);
}

// What each sound became, on standard output: a table and a total (-q
// prints nothing).  Values on the levels of an 8-bit DAC, coded by the
// rounding coder, play exactly; a silent sound has no SNR, and its pause
// plays the DAC's middle, silence; a sound too short for a pause of 20 ms
// shows none.
TEST_F(bank, a_table_of_what_each_sound_became)
{
    put("exact.wav", wav16({0, 256, -256, 32512, -32768, 512, 0, 0}));
    put("silent.wav", wav16(std::vector<int>(400, 0)));
    run_result r = make_bank({"-c", "pcm8", "-b", "8", "-o", "kit.c", "exact.wav", "silent.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "sound       file        coder  rate Hz            bytes   seconds    peak  headroom   clipped  SNR dB  pause dB\n"
              "kit_exact   exact.wav   pcm8   8000 -> 8000           8     0.001   32768        0%         0   exact         -\n"
              "kit_silent  silent.wav  pcm8   8000 -> 8000         400     0.050       0      100%         0       -    -120.0\n"
              // 256 table bytes, a record of 44 bytes and the name for each sound
              "2 sounds: 408 bytes of codes and 365 of tables, 773 bytes of flash\n");
    EXPECT_EQ(make_bank({"-q", "-c", "pcm8", "-b", "8", "-o", "kit.c", "exact.wav", "silent.wav"}).out, "");
}

// The floating-point files that sound editors export bank as their 16-bit
// copies do; samples beyond full scale are clipped and counted.
TEST_F(bank, floating_point_files_bank_as_their_16_bit_copies)
{
    const std::vector<int> values = {0, 1, -1, 16384, -32768, 32767, 12345, -7};
    std::string f32, f64, beyond;
    for (int v : values) {
        float f = static_cast<float>(v) / 32768;
        double d = static_cast<double>(v) / 32768;
        std::uint32_t b32;
        std::uint64_t b64;
        std::memcpy(&b32, &f, 4);
        std::memcpy(&b64, &d, 8);
        f32 += le32(b32);
        f64 += le32(static_cast<std::uint32_t>(b64)) + le32(static_cast<std::uint32_t>(b64 >> 32));
        const float twice = f * 2;
        std::memcpy(&b32, &twice, 4);
        beyond += le32(b32);
    }
    put("int.wav", wav16(values));
    put("f32.wav", riff(chunk("fmt ", fmt_body(1, 32, 4, 3)) + chunk("data", f32)));
    put("f64.wav", riff(chunk("fmt ", fmt_body(1, 64, 8, 3)) + chunk("data", f64)));
    put("ext.wav", riff(chunk("fmt ", fmt_extensible_body(1, 32, 32, 4, 3)) + chunk("data", f32)));
    put("loud.wav", riff(chunk("fmt ", fmt_body(1, 32, 4, 3)) + chunk("data", beyond)));
    ASSERT_EQ(make_bank({"-q", "-o", "bank.c", "int.wav", "f32.wav", "f64.wav", "ext.wav"}).status, 0);
    const std::string source = get("bank.c");
    const std::vector<long> expected = numbers_of(source, "bank_int_codes[");
    for (const char* name : {"bank_f32_codes[", "bank_f64_codes[", "bank_ext_codes["})
        EXPECT_EQ(numbers_of(source, name), expected) << name;
    run_result r = make_bank({"-o", "bank.c", "loud.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 32768, -65536 and 65534 are clipped.
    EXPECT_NE(r.out.find("  32768        0%         3  "), std::string::npos) << r.out;
}

// The decoding table is kestrel-expand -t's; with -f every sound is fitted
// to its own peak and the table is that of full scale.
TEST_F(bank, tables_and_fitting)
{
    put("sine.wav", wav16({100, -3000, 2500, 0}));
    for (const auto& [bits, type] : std::vector<std::pair<int, std::string>>{{0, "int16_t"}, {8, "uint8_t"}, {12, "uint16_t"}}) {
        std::vector<std::string> args = {"-q", "-l", "-p", "5000", "-o", "bank.c", "sine.wav"};
        if (bits)
            args.insert(args.begin(), {"-b", std::to_string(bits)});
        ASSERT_EQ(make_bank(args).status, 0);
        const reference_expansion t(false, 5000, bits > 0);
        std::vector<long> expected;
        for (int c = 0; c < 256; ++c)
            expected.push_back(reference_dac_level(bits, 0, t.sample[c]));
        EXPECT_EQ(numbers_of(get("bank.c"), "bank_expand[256]"), expected) << bits;
        EXPECT_NE(get("bank.h").find("extern bank_STORAGE const " + type + " bank_expand[256];"), std::string::npos);
        // Peak 3000 of 5000: 40 % of the level unused.
        EXPECT_NE(get("bank.c").find("bank_sine_codes, 4u, 4u, 0u, 8000u, 8000u, 1u, 3000, 5000, 40}"), std::string::npos);
    }
    // Numbers are read as kestrel reads them, with its warnings.
    run_result r = make_bank({"-q", "-p", "5000x", "-s", "abc", "-o", "bank.c", "sine.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kestrel-bank: warning: -p \"5000x\": what follows the digits is ignored; read as 5000\n"
                     "kestrel-bank: warning: -s \"abc\" has no digits; read as 0\n");
    EXPECT_NE(get("bank.c").find("bank_sine_codes, 4u, 4u, 0u, 8000u, 8000u, 1u, 3000, 5000, 40}"), std::string::npos);
    ASSERT_EQ(make_bank({"-q", "-f", "-n", "kit", "-o", "kit.c", "sine.wav"}).status, 0);
    ASSERT_EQ(run({"-p", "3000", "-o", "sine.bin", "sine.wav"}).status, 0);
    EXPECT_EQ(bytes_of(numbers_of(get("kit.c"), "kit_sine_codes[")), get("sine.bin"));
    EXPECT_NE(get("kit.c").find("kit_sine_codes, 4u, 4u, 0u, 8000u, 8000u, 1u, 3000, 3000, 0}"), std::string::npos)
        << get("kit.c");
    // Code 0x00 of mu-law at full scale: the middle of -5..-1.
    EXPECT_EQ(numbers_of(get("kit.c"), "kit_expand[256]")[0], -3);

    // -f reads each sound once: a FIFO serves as well as a file.
    std::thread feeder = feed_fifo(dir + "/p.wav", get("sine.wav"));
    r = make_bank({"-q", "-f", "-o", "fifo.c", "p.wav"});
    feeder.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes_of(numbers_of(get("fifo.c"), "fifo_p_codes[")), get("sine.bin"));
}

// A failed input fails the bank: nothing is written, an earlier bank
// stays as it was.  Names that C cannot take or that collide are errors.
TEST_F(bank, a_failed_input_writes_nothing)
{
    put("a.wav", wav16({1, 2, 3}));
    put("alaw.wav", riff(chunk("fmt ", fmt_body(1, 8, 1, 6)) + chunk("data", "")));
    put("rate0.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 0)) + chunk("data", samples16({1, 2}))));
    // A rate field far above the sound's bytes: its resampling would cost
    // seconds for a few samples.
    put("fast.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 4000000000u)) + chunk("data", samples16({1, 2}))));
    put("t.wav", wav16({1}));
    std::filesystem::create_directory(dir + "/sub");
    put("sub/a.wav", wav16({4}));
    put("bank.c", "an earlier bank");
    put("bank.h", "its header");
    const std::string none = "; no bank is written\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-o", "bank.c", "a.wav", "alaw.wav"}, 1,
         "kestrel-bank: alaw.wav: A-law samples are not read; convert them with: sox "
         "alaw.wav -b 16 alaw-16.wav" + none},
        {{"-r", "8000", "-o", "bank.c", "a.wav", "rate0.wav"}, 1,
         "kestrel-bank: rate0.wav: a sample rate of 0 Hz: there is no rate to resample from" + none},
        {{"-r", "8000", "-o", "bank.c", "a.wav", "fast.wav"}, 1,
         "kestrel-bank: fast.wav: a sample rate of 4000000000 Hz, more than 4096 times 8000 Hz; resample it first: "
         "sox fast.wav -r 16384000 lower.wav" + none},
        {{"-o", "bank.c", "a.wav", "rate0.wav"}, 1,
         "kestrel-bank: rate0.wav: a sample rate of 0 Hz, which no player can play at; give -r the rate to play it "
         "at" + none},
        {{"-o", "bank.c", "a.wav", "nope.wav"}, 1,
         "kestrel-bank: nope.wav: no such file" + none},
        {{"-o", "bank.c", "a.wav", "sub/a.wav"}, 1,
         "kestrel-bank: sub/a.wav and a.wav both make the name bank_a; rename one of them, or give -d to name the sounds by their folders too\n"},
        {{"-n", "uint8", "-o", "bank.c", "t.wav"}, 1,
         "kestrel-bank: t.wav: the name uint8_t is not one C can take; rename the file, or give -n another prefix\n"},
        {{"a.wav"}, 2, "-o names the bank's source"},
        {{"-o", "bank.c"}, 2, "no WAVE file"},
        {{"--report", "", "-o", "bank.c", "a.wav"}, 2, "--report is given an empty name: name the report's file"},
        {{"--preview", "", "-o", "bank.c", "a.wav"}, 2, "--preview is given an empty name: name the preview folder"},
        {{"-f", "-p", "100", "-o", "bank.c", "a.wav"}, 2, "-p and -f do not go together"},
        {{"-s", "10", "-r", "8000", "-o", "bank.c", "a.wav"}, 2, "-s and -r do not go together"},
        {{"-n", "int", "-o", "bank.c", "a.wav"}, 2,
         "not a prefix C can take: int: it is a keyword or a name the compiler or the standard headers take; "
         "give -n another"},
        {{"-n", "_x", "-o", "bank.c", "a.wav"}, 2,
         "not a prefix C can take: _x: it begins with _, and C reserves the names that do at file scope; "
         "give -n another"},
        {{"-n", "int_", "-o", "bank.c", "a.wav"}, 2,
         "not a prefix C can take: int_: it ends in _, and the _ after it would make __, which C++ reserves; "
         "give -n another"},
        {{"-n", "8bit", "-o", "bank.c", "a.wav"}, 2, "not a prefix C can take: 8bit: it is no C identifier; give -n another"},
        {{"-b", "17", "-o", "bank.c", "a.wav"}, 2, "bad number of bits (1 to 16): 17"},
        {{"-r", "0", "-o", "bank.c", "a.wav"}, 2, "bad playback rate: 0"},
        {{"-r", "-8000", "-o", "bank.c", "a.wav"}, 2, "bad playback rate: -8000"},
        {{"-r", "8k", "-o", "bank.c", "a.wav"}, 2, "bad playback rate: 8k"},
        {{"-x", "-o", "bank.c", "a.wav"}, 2, "unknown option -x"},
        {{"-o"}, 2, "option -o needs a value"},
        {{"-o", "+.c", "a.wav"}, 2, "the name of +.c makes no prefix C can take; name the bank otherwise, or give -n"},
        {{"-o", "int.c", "a.wav"}, 2, "the name of int.c makes no prefix C can take; name the bank otherwise, or give -n"},
        {{"-c", "ulaw", "-o", "bank.c", "a.wav"}, 2,
         "no coder is named ulaw (mulaw, linear, pcm8, pcm8s1, pcm8s2, ima4, auto)"},
        {{"--search", "7", "-o", "bank.c", "a.wav"}, 2, "bad search (0 to 6): 7"},
        {{"--search", "-1", "-o", "bank.c", "a.wav"}, 2, "bad search (0 to 6): -1"},
    };
    run_result help = make_bank({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: kestrel-bank", 0), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        run_result r = make_bank(c.args);
        EXPECT_EQ(r.status, c.status);
        // A wrong command line: its reason, then the usage (for a prefix
        // refused, whose line says all, where the usage is).
        const std::string usage = c.err.rfind("not a prefix C can take", 0) == 0
                                      ? "kestrel-bank: see kestrel-bank --help for the usage\n"
                                      : help.out;
        EXPECT_EQ(r.err, c.status == 1 ? c.err : "kestrel-bank: " + c.err + "\n" + usage);
        EXPECT_EQ(get("bank.c"), "an earlier bank");
        EXPECT_EQ(get("bank.h"), "its header");
        EXPECT_EQ(files().size(), 7u);  // no temporary file left either
    }
}

// The bank goes only into regular files that are none of its inputs: a
// FIFO, a folder or an input named as its output is refused with nothing
// changed, and a symbolic link is written through, the link kept.
TEST_F(bank, outputs_that_would_destroy_a_file_are_refused)
{
    put("a.wav", wav16({1, 2, 3}));
    ASSERT_EQ(mkfifo((dir + "/fifo.c").c_str(), 0644), 0);
    std::filesystem::create_directory(dir + "/sub");
    std::filesystem::create_hard_link(dir + "/a.wav", dir + "/twin.c");
    const struct {
        std::string output, err;
    } cases[] = {
        {"fifo.c", "kestrel-bank: fifo.c: not a regular file: a bank is written only as one; no bank is written\n"},
        {"sub", "kestrel-bank: sub: not a regular file: a bank is written only as one; no bank is written\n"},
        {"a.wav", "kestrel-bank: a.wav: the same file as the input a.wav; no bank is written\n"},
        {"twin.c", "kestrel-bank: twin.c: the same file as the input a.wav; no bank is written\n"},
    };
    const std::string wave = get("a.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        run_result r = make_bank({"-n", "kit", "-o", c.output, "a.wav"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(get("a.wav"), wave);
        EXPECT_EQ(files().size(), 2u);  // a.wav and twin.c: nothing made beside them
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/sub"));
    struct stat st;
    ASSERT_EQ(stat((dir + "/fifo.c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    ASSERT_EQ(make_bank({"-n", "kit", "-o", "direct.c", "a.wav"}).status, 0);
    std::filesystem::create_symlink("sub/kit.c", dir + "/link.c");
    put("sub/kit.c", "an earlier bank");
    ASSERT_EQ(make_bank({"-n", "kit", "-o", "link.c", "a.wav"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.c"));
    EXPECT_EQ(get("sub/kit.c"), get("direct.c").replace(get("direct.c").find("direct.h"), 8, "link.h"));
}

}  // namespace

namespace {

// --flash fails the bank, writing nothing, one byte over the budget, and
// takes it at the budget, which the total then shows.
TEST_F(bank, a_flash_budget)
{
    put("a.wav", wav16(std::vector<int>(300, 9)));
    put("b.wav", wav16(std::vector<int>(100, 7)));
    run_result r = make_bank({"-b", "8", "-o", "bank.c", "a.wav", "b.wav"});
    ASSERT_EQ(r.status, 0);
    // 256 levels, two records of 44 bytes and their names.
    const std::string total = "2 sounds: 400 bytes of codes and 356 of tables, 756 bytes of flash";
    ASSERT_NE(r.out.find(total + "\n"), std::string::npos) << r.out;
    std::filesystem::remove(dir + "/bank.c");
    std::filesystem::remove(dir + "/bank.h");
    r = make_bank({"-b", "8", "--flash", "755", "-o", "bank.c", "a.wav", "b.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrel-bank: bank.c: codes and tables take 756 bytes of flash, 1 over the budget of 755; the "
                     "largest sounds: a.wav (300), b.wav (100); no bank is written\n");
    // The table first, so that what to cut can be seen.
    EXPECT_NE(r.out.find("\nbank_a  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(total + " of a budget of 755\n"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/bank.c"));
    r = make_bank({"-b", "8", "--flash", "756", "-o", "bank.c", "a.wav", "b.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(total + " of a budget of 756\n"), std::string::npos) << r.out;
    EXPECT_EQ(make_bank({"--flash", "many", "-o", "bank.c", "a.wav"}).status, 2);
}

// -c auto with --flash: when the best coders of a byte a sample overflow
// the budget, sounds move to IMA ADPCM (half the bytes), the one that
// loses least first, until the bank fits; a sound the move would lose
// most in (a square mu-law codes exactly) keeps its coder.  A budget that
// even IMA ADPCM overflows fails the bank as before.
TEST_F(bank, the_budget_moves_sounds_to_fewer_bits)
{
    std::vector<int> square, loud, quiet;
    for (int i = 0; i < 2000; ++i) {
        square.push_back(i / 20 % 2 ? 12800 : -12800);
        loud.push_back(static_cast<int>(std::lround(20000 * std::sin(i * 0.07))));
        quiet.push_back(static_cast<int>(std::lround(300 * std::sin(i * 0.35))));
    }
    put("square.wav", wav16(square));
    put("loud.wav", wav16(loud));
    put("quiet.wav", wav16(quiet));
    const std::vector<std::string> files = {"square.wav", "loud.wav", "quiet.wav"};
    std::vector<std::string> args = {"-c", "auto", "-b", "8", "-o", "bank.c"};
    args.insert(args.end(), files.begin(), files.end());
    run_result r = make_bank(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string::size_type at = r.out.rfind("bytes of flash");
    ASSERT_NE(at, std::string::npos);
    const long all = std::stol(r.out.substr(r.out.rfind(", ", at) + 2));
    EXPECT_EQ(r.out.find(" ima4 "), std::string::npos);

    args.insert(args.begin(), {"--flash", std::to_string(all - 600)});
    r = make_bank(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("of a budget of " + std::to_string(all - 600) + "\n"), std::string::npos) << r.out;
    std::size_t moved = 0;
    for (std::size_t k = r.out.find(" ima4 "); k != std::string::npos; k = r.out.find(" ima4 ", k + 1))
        ++moved;
    EXPECT_EQ(moved, 1u) << r.out;
    // The quiet tone loses least (its 8-bit codes are poor already).
    auto row = [&](const std::string& name) {
        const std::string::size_type k = r.out.find(name + " ");
        return r.out.substr(k, r.out.find('\n', k) - k);
    };
    EXPECT_NE(row("bank_square").find(" mulaw "), std::string::npos) << r.out;
    EXPECT_NE(row("bank_quiet").find(" ima4 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("hint:"), std::string::npos) << r.out;
    EXPECT_NE(get("bank.h").find("uint32_t start;"), std::string::npos);

    args[1] = "1500";
    std::filesystem::remove(dir + "/bank.c");
    r = make_bank(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("kestrel-bank: bank.c: codes and tables take ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" over the budget of 1500; "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/bank.c"));
}

// IMA ADPCM: a standard decoder given a sound's codes (the assembler
// form's binary file, each sound's bytes in turn) and its record's start
// plays exactly its preview, through each DAC and at a lower peak level
// (the samples scaled by it, truncated, as the chip does; one above full
// scale is full scale); kestrel-expand
// -c ima4 --start gives the same from the same bytes, and the decoder of
// its -t, compiled, plays them too.
TEST_F(bank, ima4_plays_as_a_standard_decoder_does)
{
    std::vector<int> voice, tone;
    for (int i = 0; i < 3001; ++i) {
        voice.push_back(static_cast<int>(std::lround(9000 * std::sin(i * 0.05) * std::sin(i * 0.0031) +
                                                     3000 * std::sin(i * 0.9))));
        tone.push_back(i < 500 ? 0 : static_cast<int>(std::lround(30000 * std::sin(i * 0.21))));
    }
    put("voice.wav", wav16(voice));
    put("tone.wav", wav16(tone));
    const bool cc = std::system("command -v cc > /dev/null 2>&1") == 0;
    put("main.c", "#include <stdio.h>\n#include <stdlib.h>\n#include \"ima.h\"\n"
                  "int main(int argc, char** argv) {\n    static uint8_t codes[1 << 16];\n"
                  "    FILE* f = fopen(argv[1], \"rb\");\n    const size_t n = fread(codes, 1, sizeof codes, f);\n"
                  "    struct ima_player p;\n    (void)argc;\n"
                  "    ima_play(&p, codes, (uint32_t)(2 * n), (uint32_t)atoi(argv[2]));\n"
                  "    while (p.left > 0)\n        printf(\"%ld\\n\", (long)ima_next(&p));\n    return 0;\n}\n");
    const struct {
        std::vector<std::string> options;
        int bits;
        long peak;
    } forms[] = {{{}, 0, 32768}, {{"-b", "8"}, 8, 32768}, {{"-b", "12", "-p", "20000"}, 12, 20000},
                 {{"-b", "8", "-p", "100000"}, 8, 32768}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.bits);
        std::vector<std::string> args = form.options;
        args.insert(args.end(), {"-q", "-c", "ima4", "--asm", "--preview", "pv", "-o", "bank.c", "voice.wav", "tone.wav"});
        ASSERT_EQ(make_bank(args).status, 0);
        const std::string source = get("bank.c"), codes = get("bank.bin");
        std::size_t offset = 0;
        for (const std::string name : {"voice", "tone"}) {
            // The record: name, codes, length, bytes, coder, ..., start.
            const std::string::size_type at = source.find("bank_" + name + "_codes, ");
            ASSERT_NE(at, std::string::npos);
            std::vector<long> field;
            for (std::size_t k = at; field.size() < 10; k = source.find(", ", k) + 2)
                field.push_back(std::strtol(source.c_str() + source.find(", ", k) + 2, nullptr, 10));
            const long length = field[0], bytes = field[1], start = field[9];
            ASSERT_EQ(length, 3001);
            ASSERT_EQ(bytes, 1501);
            ASSERT_TRUE(start >= 0 && start <= 88) << start;
            const std::string mine = codes.substr(offset, static_cast<std::size_t>(bytes));
            offset += static_cast<std::size_t>(bytes);
            ima_reference standard;
            standard.index = static_cast<int>(start);
            std::string expected;
            const int width = form.bits && form.bits <= 8 ? 1 : 2;
            for (long i = 0; i < length; ++i) {
                const long s = standard.next((static_cast<unsigned char>(mine[static_cast<std::size_t>(i / 2)]) >> (i % 2 * 4)) & 15);
                const long played = form.peak == 32768 ? s : s * form.peak / 32768;
                long v = played;
                if (form.bits == 8)
                    v = reference_dac_level(8, 0, played);
                else if (form.bits)
                    v = reference_dac_level(form.bits, 0, played) * (1L << (16 - form.bits)) - 32768;
                expected += static_cast<char>(v & 0xFF);
                if (width == 2)
                    expected += static_cast<char>((v >> 8) & 0xFF);
            }
            EXPECT_EQ(get("pv/bank_" + name + ".wav").substr(44), expected) << name;

            // kestrel-expand: every nibble of the bytes, the last one's pad too.
            put(name + ".ima", mine);
            std::vector<std::string> e = form.options;
            e.insert(e.end(), {"-c", "ima4", "--start", std::to_string(start), "-f", name + ".ima"});
            ASSERT_EQ(expand(e).status, 0);
            EXPECT_EQ(get(name + ".ima.wav").substr(44, expected.size()), expected) << name;
            if (!cc || form.bits != 8)
                continue;
            std::vector<std::string> t = form.options;
            t.insert(t.end(), {"-t", "-c", "ima4", "-n", "ima", "-o", "ima.h"});
            ASSERT_EQ(expand(t).status, 0);
            const std::string cmd = "cd '" + dir + "' && cc -std=c99 -Wall -Wextra -pedantic -Werror -o player main.c && "
                                    "./player " + name + ".ima " + std::to_string(start) + " > levels.txt";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << get("ima.h");
            std::string levels;
            for (long i = 0; i < 2 * bytes; ++i)
                levels += std::to_string(static_cast<unsigned char>(get(name + ".ima.wav")[44 + static_cast<std::size_t>(i)])) + "\n";
            EXPECT_EQ(get("levels.txt"), levels) << name;
        }
    }
}

// A folder stands for its WAVE files (NAME.wav in any case, no hidden
// ones, not its folders) in the order of their names: the bank is the
// one of the files named so.  A folder without one, and a name that is
// not there (a glob that matched nothing), are said so; one run names
// every name refused and every input that fails.
TEST_F(bank, folders_and_names_that_are_not_there)
{
    std::filesystem::create_directories(dir + "/kit/deeper");
    put("kit/b.WAV", wav16({2, -2}));
    put("kit/a.wav", wav16({1, -1}));
    put("kit/c.wav", wav16({3, -3}));
    put("kit/.hidden.wav", wav16({4}));
    put("kit/notes.txt", "not a sound");
    put("kit/deeper/d.wav", wav16({5}));
    ASSERT_EQ(make_bank({"-q", "-n", "kit", "-o", "folder.c", "kit"}).status, 0);
    ASSERT_EQ(make_bank({"-q", "-n", "kit", "-o", "files.c", "kit/a.wav", "kit/b.WAV", "kit/c.wav"}).status, 0);
    const std::string folder = get("folder.c"), files = get("files.c");
    EXPECT_EQ(folder.substr(folder.find("\n\n")), files.substr(files.find("\n\n")));
    EXPECT_EQ(get("folder.h").substr(get("folder.h").find("#ifndef")), get("files.h").substr(get("files.h").find("#ifndef")));

    std::filesystem::create_directories(dir + "/none");
    put("bad.wav", "RIFF");
    put("a!.wav", wav16({1}));
    put("a.wav", wav16({1}));
    const struct {
        std::vector<std::string> inputs;
        std::string err;
    } cases[] = {
        {{"none"}, "kestrel-bank: none: a folder with no WAVE file (NAME.wav) in it; no bank is written\n"},
        {{"a.wav", "*.mp3"}, "kestrel-bank: *.mp3: no such file; no bank is written\n"},
        {{"a.wav", "a!.wav", "bad.wav", "gone.wav"},
         "kestrel-bank: a!.wav and a.wav both make the name bank_a; rename one of them, or give -d to name the "
         "sounds by their folders too\n"
         "kestrel-bank: bad.wav: too short for a WAVE file: 4 of its 12 header bytes; no bank is written\n"
         "kestrel-bank: gone.wav: no such file; no bank is written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs.back());
        std::vector<std::string> args = {"-q", "-o", "bank.c"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const run_result r = make_bank(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir + "/bank.c"));
    }
}

// --levels: a table for a PWM that counts to any TOP, silence at the
// middle, each level the expansion scaled and rounded; in the bank and in
// kestrel-expand -t alike.
TEST_F(bank, levels_for_a_pwm_of_any_top)
{
    put("a.wav", wav16({0, 100, -100}));
    for (int top : {199, 1023}) {
        SCOPED_TRACE(top);
        ASSERT_EQ(make_bank({"-q", "--levels", std::to_string(top), "-o", "bank.c", "a.wav"}).status, 0);
        const reference_expansion t(true, 32768, true);
        std::vector<long> expected;
        for (int c = 0; c < 256; ++c)
            expected.push_back(reference_dac_level(0, top, t.sample[c]));
        EXPECT_EQ(numbers_of(get("bank.c"), "bank_expand[256]"), expected);
        EXPECT_EQ(expected[0x80], (top + 1) / 2);
        EXPECT_NE(get("bank.h").find(std::string("const ") + (top <= 255 ? "uint8_t" : "uint16_t") + " bank_expand[256]"),
                  std::string::npos);
        run_result r = run_program(KESTREL_EXPAND_BIN, "kestrel-expand", {"-t", "--levels", std::to_string(top)});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("levels for a PWM counting to " + std::to_string(top)), std::string::npos);
    }
    const std::string expand_usage = run_program(KESTREL_EXPAND_BIN, "kestrel-expand", {"-h"}).out;
    for (const auto& [args, why] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"-t", "-b", "8", "--levels", "200"}, "-b and --levels do not go together"},
             {{"--levels", "200", "-n", "x", "x.bin"}, "-n goes with -t"},
             {{"-t", "--levels", "0"}, "bad number of levels (1 to 65535): 0"},
             {{"-t", "--levels"}, "option --levels needs a value"}}) {
        run_result r = run_program(KESTREL_EXPAND_BIN, "kestrel-expand", args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "kestrel-expand: " + why + "\n" + expand_usage);
    }
    EXPECT_EQ(make_bank({"-b", "8", "--levels", "200", "-o", "bank.c", "a.wav"}).status, 2);
}

// A sound too long for an AVR array is refused where the bank is compiled
// for an AVR, and only there.
TEST_F(bank, what_an_avr_cannot_hold_is_refused_there)
{
    put("long.wav", wav16(std::vector<int>(40000, 3)));
    ASSERT_EQ(make_bank({"-q", "-o", "bank.c", "long.wav"}).status, 0);
    EXPECT_NE(get("bank.h").find("#if defined(__AVR__)\n#error \"bank_long holds 40000 codes: an AVR array holds 32767 "
                                 "bytes at most; shorten the sound or give kestrel-bank -r a lower rate\"\n#endif\n"),
              std::string::npos);
    if (std::system("command -v avr-gcc > /dev/null 2>&1") == 0) {
        EXPECT_NE(std::system(("cd '" + dir + "' && avr-gcc -mmcu=atmega328p -c bank.c -o bank.o 2> avr.log").c_str()), 0);
    }
    EXPECT_EQ(std::system(("cd '" + dir + "' && cc -c bank.c -o bank.o").c_str()), 0);
}

// A bank beyond an AVR's flash is refused where it is compiled for that
// part, its vectors counted, and so is one beyond the 64 KiB that
// pgm_read_byte reaches where the codes are read near; a part with ELPM
// reads them far and takes the bank.  Three sounds of 10,850 codes fit
// 32 KiB alone, not beside the ATmega328P's 104 bytes of vectors; three of
// 21,750 fit 64 KiB alone, not beside the ATmega644's vectors.
TEST_F(bank, a_bank_beyond_an_avrs_flash_is_refused_for_that_part)
{
    if (std::system("command -v avr-gcc > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no avr-gcc";
    const struct {
        int codes;
        const char* part;
        bool builds;
    } cases[] = {
        {10850, "atmega328p", false}, {10000, "atmega328p", true}, {21750, "atmega644", false},
        {21750, "atmega2560", true},  {21750, "atmega1284p", true}, {2000, "attiny85", true},
        {3000, "attiny85", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.codes));
        for (const char* f : {"a.wav", "b.wav", "c.wav"})
            put(f, wav16(std::vector<int>(c.codes, 3)));
        ASSERT_EQ(make_bank({"-q", "-o", "bank.c", "a.wav", "b.wav", "c.wav"}).status, 0);
        const int status = std::system(
            ("cd '" + dir + "' && avr-gcc -mmcu=" + c.part + " -Os -Wall -Wextra -Werror -c bank.c -o bank.o 2> avr.log").c_str());
        EXPECT_EQ(status == 0, c.builds) << get("avr.log");
        if (!c.builds) {
            EXPECT_NE(get("avr.log").find("more than this part's flash (FLASHEND + 1)"), std::string::npos)
                << get("avr.log");
        }
    }
}

// -c auto: each sound coded by the coder that plays it best through the
// bank's table, a bank of several coders, and the player plays each sound
// through its own coder's levels: those kestrel-expand gives for that
// coder and DAC.  Through an 8-bit DAC a square on its levels plays exactly
// through mu-law (the first coder, which keeps a tie); a quiet tone, whose
// mu-law steps the DAC cannot play, best through the rounding coder.
TEST_F(bank, a_bank_of_several_coders_plays_each_through_its_own)
{
    std::vector<int> square, quiet = sine(440, 8000, 300, 0.1);
    for (int i = 0; i < 800; ++i)
        square.push_back(i / 20 % 2 ? 12800 : -12800);
    put("square.wav", wav16(square));
    put("quiet.wav", wav16(quiet));
    const run_result r = make_bank({"-c", "auto", "-b", "8", "-o", "kit.c", "square.wav", "quiet.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kit_square  square.wav  mulaw  8000 -> 8000         800     0.100   12800       60%"
                         "         0   exact"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("kit_quiet   quiet.wav   pcm8 "), std::string::npos) << r.out;
    // Two tables of 256 levels, in the registry's order; each record says
    // which is its own.
    EXPECT_NE(get("kit.h").find("extern kit_STORAGE const uint8_t kit_expand[512];"), std::string::npos);
    EXPECT_NE(get("kit.c").find("kit_square_codes, 800u, 800u, 0u, "), std::string::npos);
    EXPECT_NE(get("kit.c").find("kit_quiet_codes, 800u, 800u, 1u, "), std::string::npos);
    // One sound's codes at a time through kestrel-expand, as its coder and
    // an 8-bit DAC play them.
    std::string expected;
    for (const auto& [name, coder] : std::vector<std::pair<std::string, std::string>>{{"square", "mulaw"}, {"quiet", "pcm8"}}) {
        put(name + ".bin", bytes_of(numbers_of(get("kit.c"), "kit_" + name + "_codes[")));
        const run_result e = run_program(KESTREL_EXPAND_BIN, "kestrel-expand",
                                         {"-c", coder, "-b", "8", "-o", name + ".played.wav", name + ".bin"});
        ASSERT_EQ(e.status, 0) << e.err;
        for (unsigned char level : get(name + ".played.wav").substr(44))
            expected += std::to_string(level) + "\n";
    }
    put("main.c", "#include <stdio.h>\n#include \"kit.h\"\nint main(void)\n{\n"
                  "    for (int n = 0; n < kit_count; ++n) {\n        struct kit_player p;\n        kit_play(&p, n);\n"
                  "        while (p.left > 0)\n            printf(\"%d\\n\", kit_next(&p));\n    }\n    return 0;\n}\n");
    const std::string cmd = "cd '" + dir + "' && cc -std=c99 -Wall -Wextra -pedantic -Werror -o player main.c kit.c "
                                           "&& ./player > played.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(get("played.txt"), expected);
    // The square's levels: 128 -+ 12800 / 256.
    EXPECT_EQ(expected.substr(0, 3), "78\n");
}

// Sounds that need attention are marked in the table's last column, which
// is there only then: weak (an SNR below 20 dB) and clipped (beyond the 16
// bits, here a square resampled; or beyond the peak level), each clipping
// with what to do.  A bank of sound ones has no such column.
TEST_F(bank, weak_and_clipped_sounds_are_marked)
{
    std::vector<int> square(4410), hush(800);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = i / 50 % 2 ? 32000 : -32000;
    for (std::size_t i = 0; i < hush.size(); ++i)
        hush[i] = static_cast<int>(i % 7) - 3;
    put("sq.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 44100)) + chunk("data", samples16(square))));
    put("hush.wav", wav16(hush));
    put("loud.wav", wav16(sine(440, 8000, 30000, 0.1)));
    run_result r = make_bank({"-r", "8000", "-b", "8", "-o", "kit.c", "sq.wav", "hush.wav", "loud.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto row = [&](const std::string& name) {
        const std::string::size_type k = r.out.find("\n" + name + " ");
        return k == std::string::npos ? std::string() : r.out.substr(k + 1, r.out.find('\n', k + 1) - k - 1);
    };
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')).substr(r.out.find('\n') - 14), "pause dB  mark") << r.out;
    EXPECT_EQ(row("kit_sq").substr(row("kit_sq").size() - 9), "  clipped") << r.out;
    EXPECT_EQ(row("kit_hush").substr(row("kit_hush").size() - 6), "  weak") << r.out;
    EXPECT_EQ(row("kit_loud").back(), '-') << r.out;
    EXPECT_NE(r.out.find("\nhint: kit_sq clips "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" samples beyond the 16-bit range; lower its level first: sox sq.wav sq-quiet.wav gain -1\n"),
              std::string::npos)
        << r.out;
    // Beyond the peak level: -p or -f keeps them.
    r = make_bank({"-c", "pcm8", "-p", "20000", "-o", "kit.c", "loud.wav"});
    EXPECT_NE(r.out.find("hint: kit_loud clips "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": its peak 30000 is above the peak level 20000; give -p 30000 or -f\n"), std::string::npos)
        << r.out;
    r = make_bank({"-b", "8", "-f", "-o", "kit.c", "loud.wav"});
    EXPECT_EQ(r.out.find("mark"), std::string::npos) << r.out;
}

// With -f each sound is coded at full scale; the player keeps its peak
// level, and with PREFIX_RESTORE_LEVEL defined plays it at its own
// loudness: each level's distance from silence scaled by the peak level
// over 32768 (through a 12-bit DAC, 8-bit codes of a quiet tone keep
// their steps).  Without the macro it plays the levels as coded.
TEST_F(bank, a_fitted_bank_restores_each_sounds_loudness)
{
    if (std::system("command -v cc > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no C compiler";
    put("quiet.wav", wav16(sine(440, 8000, 330, 0.05)));
    put("loud.wav", wav16(sine(300, 8000, 20000, 0.05)));
    ASSERT_EQ(make_bank({"-q", "-f", "-b", "12", "--preview", "pv", "-o", "kit.c", "quiet.wav", "loud.wav"}).status, 0);
    put("main.c", "#include <stdio.h>\n#include \"kit.h\"\nint main(void)\n{\n"
                  "    for (int n = 0; n < kit_count; ++n) {\n        struct kit_player p;\n        kit_play(&p, n);\n"
                  "        while (p.left > 0)\n            printf(\"%d\\n\", kit_next(&p));\n    }\n    return 0;\n}\n");
    std::string coded, restored;
    for (const auto& [name, peak] : std::vector<std::pair<std::string, long>>{{"quiet", 330}, {"loud", 20000}}) {
        const std::string wave = get("pv/kit_" + name + ".wav");
        for (std::size_t i = 44; i + 1 < wave.size(); i += 2) {
            const long sample = static_cast<std::int16_t>(static_cast<unsigned char>(wave[i]) |
                                                          static_cast<unsigned char>(wave[i + 1]) << 8);
            const long level = (sample + 32768) / 16;
            coded += std::to_string(level) + "\n";
            restored += std::to_string(2048 + (level - 2048) * peak / 32768) + "\n";
        }
    }
    for (const bool restore : {false, true}) {
        const std::string cmd = "cd '" + dir + "' && cc -std=c99 -Wall -Wextra -pedantic -Werror " +
                                (restore ? "-Dkit_RESTORE_LEVEL " : "") + "-o player main.c kit.c && ./player > played.txt";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(get("played.txt"), restore ? restored : coded) << restore;
    }
    // The quiet tone plays its 330 / 16 = 20 steps each side of silence.
    EXPECT_NE(restored.find("\n2068\n"), std::string::npos);
    EXPECT_EQ(restored.find("\n2069\n"), std::string::npos);
}

// The hint names each sound that another coder or -f plays at least 3 dB
// better, with the figure measured and the loudness -f adds (a tone 40 dB
// below full scale); with -f and -c auto every sound has the best of them
// already, and there is no hint.
TEST_F(bank, the_hint_names_sounds_and_what_f_costs)
{
    put("quiet.wav", wav16(sine(440, 8000, 330, 0.2)));
    put("loud.wav", wav16(sine(440, 8000, 30000, 0.2)));
    run_result r = make_bank({"-b", "8", "-o", "kit.c", "quiet.wav", "loud.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string::size_type at = r.out.find("hint: kit_quiet plays ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_NE(line.find(" with -f"), std::string::npos) << line;
    // 20 log10(32768 / 330) = 39.9
    EXPECT_NE(line.find("; -f plays it 40 dB louder unless the player restores its loudness (kit_RESTORE_LEVEL)"),
              std::string::npos)
        << line;
    r = make_bank({"-f", "-c", "auto", "-b", "8", "-o", "kit.c", "quiet.wav", "loud.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("hint:"), std::string::npos) << r.out;
}

}  // namespace
