// kestrel-bank: each sound's array against kestrel's own codes for the
// same options, the table against kestrel-expand's, and a failed input
// that leaves no bank.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "coder.h"
#include "c_source.h"
#include "expansion.h"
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
            b.insert(b.end(), {"-o", "bank.c", "x.wav"});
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
    // -r 8000 at 24000 Hz: factor 3, as -s 1000 gives 3000 mono frames.
    put("x.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 24000)) + chunk("data", std::string(6000, '\x11'))));
    ASSERT_EQ(run({"-s", "1000", "-o", "x.bin", "x.wav"}).status, 0);
    ASSERT_EQ(make_bank({"-r", "8000", "-o", "bank.c", "x.wav"}).status, 0);
    EXPECT_EQ(bytes_of(numbers_of(get("bank.c"), "bank_x_codes[")), get("x.bin"));
    EXPECT_NE(get("bank.c").find("bank_x_codes, 1000u, 8000u, 24000u, 3u"), std::string::npos) << get("bank.c");
}

// The decoding table is kestrel-expand -t's; with -f every sound is fitted
// to its own peak and the table is that of full scale.
TEST_F(bank, tables_and_fitting)
{
    put("sine.wav", wav16({100, -3000, 2500, 0}));
    for (int bits : {0, 8, 12}) {
        std::vector<std::string> args = {"-l", "-p", "5000", "-o", "bank.c", "sine.wav"};
        if (bits)
            args.insert(args.begin(), {"-b", std::to_string(bits)});
        ASSERT_EQ(make_bank(args).status, 0);
        expansion t;
        build_expansion(t, coder::linear, 5000);
        std::vector<long> expected;
        for (int c = 0; c < 256; ++c)
            expected.push_back(table_value(t, c, bits));
        EXPECT_EQ(numbers_of(get("bank.c"), "bank_expand[256]"), expected) << bits;
        EXPECT_NE(get("bank.h").find(std::string("extern const ") + table_type(bits) + " bank_expand[256];"),
                  std::string::npos);
        // Peak 3000 of 5000: 40 % of the level unused.
        EXPECT_NE(get("bank.c").find("bank_sine_codes, 4u, 8000u, 8000u, 1u, 3000, 5000, 40}"), std::string::npos);
    }
    // Numbers are read as kestrel reads them, with its warnings.
    run_result r = make_bank({"-p", "5000x", "-s", "abc", "-o", "bank.c", "sine.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kestrel-bank: warning: -p \"5000x\": what follows the digits is ignored; read as 5000\n"
                     "kestrel-bank: warning: -s \"abc\" has no digits; read as 0\n");
    EXPECT_NE(get("bank.c").find("bank_sine_codes, 4u, 8000u, 8000u, 1u, 3000, 5000, 40}"), std::string::npos);
    ASSERT_EQ(make_bank({"-f", "-n", "kit", "-o", "kit.c", "sine.wav"}).status, 0);
    ASSERT_EQ(run({"-p", "3000", "-o", "sine.bin", "sine.wav"}).status, 0);
    EXPECT_EQ(bytes_of(numbers_of(get("kit.c"), "kit_sine_codes[")), get("sine.bin"));
    EXPECT_NE(get("kit.c").find("kit_sine_codes, 4u, 8000u, 8000u, 1u, 3000, 3000, 0}"), std::string::npos)
        << get("kit.c");
    expansion full;
    build_expansion(full, coder::u255law, 32768);
    EXPECT_EQ(numbers_of(get("kit.c"), "kit_expand[256]")[0], table_value(full, 0, 0));

    // -f reads each file twice: a FIFO cannot be (it is refused unopened).
    ASSERT_EQ(mkfifo((dir + "/p.wav").c_str(), 0600), 0);
    r = make_bank({"-f", "-o", "fifo.c", "p.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrel-bank: p.wav: not a regular file: -f reads each sound twice, which a pipe or "
                     "FIFO cannot be; no bank is written\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/fifo.c"));
}

// A failed input fails the bank: nothing is written, an earlier bank
// stays as it was.  Names that C cannot take or that collide are errors.
TEST_F(bank, a_failed_input_writes_nothing)
{
    put("a.wav", wav16({1, 2, 3}));
    put("pad.wav", riff(chunk("fmt ", fmt_body(1, 32, 4, 3)) + chunk("data", "")));
    put("x_t.wav", wav16({1}));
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
        {{"-o", "bank.c", "a.wav", "pad.wav"}, 1,
         "kestrel-bank: pad.wav: 32-bit floating-point samples are not read; convert them with: sox "
         "pad.wav -b 16 pad-16.wav" + none},
        {{"-o", "bank.c", "a.wav", "nope.wav"}, 1,
         "kestrel-bank: nope.wav: cannot open: No such file or directory" + none},
        {{"-o", "bank.c", "a.wav", "sub/a.wav"}, 1,
         "kestrel-bank: sub/a.wav and a.wav both make the name bank_a; rename one of them\n"},
        {{"-o", "bank.c", "x_t.wav"}, 1,
         "kestrel-bank: x_t.wav: the name bank_x_t is not one C can take; rename the file\n"},
        {{"a.wav"}, 2, "-o names the bank's source"},
        {{"-o", "bank.c"}, 2, "no WAVE file"},
        {{"-f", "-p", "100", "-o", "bank.c", "a.wav"}, 2, "-p and -f do not go together"},
        {{"-s", "10", "-r", "8000", "-o", "bank.c", "a.wav"}, 2, "-s and -r do not go together"},
        {{"-n", "int", "-o", "bank.c", "a.wav"}, 2, "not a prefix C can take: int"},
        {{"-b", "17", "-o", "bank.c", "a.wav"}, 2, "bad number of bits (1 to 16): 17"},
        {{"-r", "0", "-o", "bank.c", "a.wav"}, 2, "bad playback rate: 0"},
        {{"-x", "-o", "bank.c", "a.wav"}, 2, "unknown option -x"},
        {{"-o"}, 2, "option -o needs a value"},
        {{"-o", "_Bank.c", "a.wav"}, 2, "the name of _Bank.c makes no prefix C can take; give -n"},
    };
    run_result help = make_bank({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: kestrel-bank", 0), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        run_result r = make_bank(c.args);
        EXPECT_EQ(r.status, c.status);
        // A wrong command line: its reason, then the usage.
        EXPECT_EQ(r.err, c.status == 1 ? c.err : "kestrel-bank: " + c.err + "\n" + help.out);
        EXPECT_EQ(get("bank.c"), "an earlier bank");
        EXPECT_EQ(get("bank.h"), "its header");
        EXPECT_EQ(files().size(), 5u);  // no temporary file left either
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
