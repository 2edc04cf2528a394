// kestrel-expand: the expansion table, its command line, and the sound
// quality of a round trip through both programs.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "expand/table.h"
#include "reference.h"
#include "support.h"

namespace {

class expand_cli : public in_temp_dir {};

// The header of kestrel-expand's mono output of width bytes a sample (1 or
// 2), for data_bytes of samples.
std::string wave_header(std::uint32_t rate, std::uint32_t width, std::uint32_t data_bytes)
{
    return "RIFF" + le32(36 + data_bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
           le32(rate * width) + le16(width) + le16(8 * width) + "data" + le32(data_bytes);
}

// Bytes from their values.
std::string bytes_of(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The samples of a WAVE file of width bytes a sample: unsigned bytes, or
// little-endian 16-bit words.
std::string samples_of(const std::vector<int>& values, int width)
{
    std::string s;
    for (int v : values)
        s += width == 1 ? std::string(1, static_cast<char>(v)) : le16(static_cast<std::uint16_t>(v));
    return s;
}

TEST_F(expand_cli, writes_a_canonical_wave_file)
{
    const std::string codes = std::string("\x80\xFF\x7F\x00\x12", 5);
    const std::string mu = expanded_samples(codes), lin = expanded_samples(codes, false, 1000);
    put("kick.bin", codes);
    put("kick.wav", "the original");

    run_result r = expand({"kick.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(get("kick.bin.wav"), wave16_header(8000, 10) + mu);
    EXPECT_EQ(get("kick.wav"), "the original");

    r = expand({"-l", "-p", "1000", "-r", "22050", "-o", "-", "kick.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, wave16_header(22050, 10) + lin);

    r = expand({"-lp1000", "-r22050", "-o", "out.wav", "kick.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("out.wav"), wave16_header(22050, 10) + lin);

    put("empty.bin", "");
    EXPECT_EQ(expand({"empty.bin"}).status, 0);
    EXPECT_EQ(get("empty.bin.wav"), wave16_header(8000, 0));
}

// With -b or --levels, the WAVE file holds what that DAC or PWM plays for
// every code: 8-bit samples that are the DAC's levels exactly up to 8
// bits, 16-bit ones above, and from a pipe the sizes of a streamed file.
TEST_F(expand_cli, what_a_dac_plays)
{
    std::string codes;
    for (int c = 0; c < 256; ++c)
        codes += static_cast<char>(c);
    put("all.bin", codes);
    for (bool u255 : {true, false})
        for (int peak : {32768, 700}) {
            const reference_expansion t(u255, peak, true);
            for (const auto& [option, value] : std::vector<std::pair<std::string, int>>{
                     {"-b", 1}, {"-b", 4}, {"-b", 8}, {"-b", 9}, {"-b", 12}, {"-b", 16}, {"--levels", 255}, {"--levels", 1000}}) {
                const bool bytes = option == "-b" && value <= 8;
                std::string samples;
                const int bits = option == "-b" ? value : 0, levels = option == "-b" ? 0 : value;
                for (int c = 0; c < 256; ++c) {
                    const long level = reference_dac_level(bits, levels, t.sample[c]);
                    if (bytes) {
                        samples += static_cast<char>(level << (8 - value));
                    } else {
                        const long v = std::lround(reference_dac_played(bits, levels, level));
                        samples += le16(static_cast<std::uint16_t>(std::min(v, 32767L)));
                    }
                }
                std::vector<std::string> args = {option, std::to_string(value), "-p", std::to_string(peak), "-r", "11025", "-o", "-", "all.bin"};
                if (!u255)
                    args.insert(args.begin(), "-l");
                const run_result r = expand(args);
                const std::uint32_t width = bytes ? 1 : 2;
                const std::string header = wave_header(11025, width, 256 * width);
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.out, header + samples) << option << " " << value << " " << u255 << " " << peak;
            }
        }
    // Streamed: the header carries unknown sizes, rewritten in a regular file.
    launch piped;
    piped.pipe_stdin = true;
    piped.stdin_bytes = codes;
    const run_result r = expand({"-b", "8", "-o", "piped.wav", "-"}, piped);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("piped.wav").substr(0, 8), "RIFF" + le32(36 + 256));
    EXPECT_EQ(get("piped.wav").size(), 44u + 256);
}

// The six values of the tone (0, 1000, -1000, 16384, -32768, 32767) through
// kestrel and back through kestrel-expand: the console record, the codes
// and the samples, byte for byte, against values worked out from the
// coders' rules alone (codec_tests.cpp tells how).
TEST_F(expand_cli, the_tone_through_both_programs)
{
    const std::string full_scale = "Peak audio value = 32768\nUnused audio headroom =  0%\n",
                      at_1000 = "Peak audio value = 32768\nUnused audio headroom = -3176%\n",
                      linear = "Output format: Linear offset\n";
    const struct {
        std::vector<std::string> options;  // kestrel's; kestrel-expand's without -i
        std::string report;
        std::string codes;
        std::vector<int> samples;
    } cases[] = {
        {{}, full_scale, bytes_of({0x80, 0xB2, 0x32, 0xF0, 0x7F, 0xFF}), {2, 1017, -1017, 16695, -32082, 32082}},
        {{"-l"}, full_scale + linear, bytes_of({0x80, 0x83, 0x7D, 0xC0, 0x00, 0xFF}),
         {0, 895, -895, 16511, -32768, 32639}},
        // -32768 inverted is 32768, full scale positive, not -32768 again.
        {{"-i"}, full_scale, bytes_of({0x80, 0x32, 0xB2, 0x70, 0xFF, 0x7F}), {2, -1017, 1017, -16695, 32082, -32082}},
        // Everything beyond the peak level is clipped onto the top codes,
        // which play at the peak level, not at the middle of what was clipped.
        {{"-p", "1000"}, at_1000, bytes_of({0x80, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF}), {0, 979, -979, 979, -979, 979}},
        {{"-l", "-p", "1000"}, at_1000 + linear, bytes_of({0x80, 0xFF, 0x00, 0xFF, 0x00, 0xFF}),
         {0, 996, -1000, 996, -1000, 996}},
    };
    put("tone.wav", tone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "defaults" : c.options[0]);
        std::filesystem::remove(dir + "/tone.bin");
        std::filesystem::remove(dir + "/tone.bin.wav");
        std::vector<std::string> args = c.options, back;
        args.push_back("tone.wav");
        run_result r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, banner + opening("tone.wav", "tone.bin") + format16 + c.report);
        for (const std::string& o : c.options)
            if (o != "-i")
                back.push_back(o);
        back.push_back("tone.bin");
        r = expand(back);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        const std::map<std::string, std::string> want = {
            {"tone.wav", tone}, {"tone.bin", c.codes}, {"tone.bin.wav", wave_header(8000, 2, 12) + samples_of(c.samples, 2)}};
        EXPECT_EQ(files(), want);
    }
}

// Chosen codes (both ends of each side, those next to zero, one in the
// middle) as samples and as what a DAC or PWM plays, and rows of the
// decoding tables, against values worked out from the rules alone.
TEST_F(expand_cli, known_codes_give_known_samples_and_levels)
{
    put("c.bin", bytes_of({0x00, 0x01, 0x7F, 0x80, 0x81, 0xC0, 0xFF}));
    const struct {
        std::vector<std::string> options;
        int width;  // bytes a sample
        std::vector<int> samples;
    } cases[] = {
        {{}, 2, {-3, -8, -32082, 2, 8, 1974, 32082}},
        {{"-l", "-p", "1000"}, 2, {-1000, -996, -11, 0, 11, 503, 996}},
        // An 8-bit DAC's levels themselves, the nearest to sample + 32768 in
        // steps of 256, both zero codes at the middle; a 4-bit one's in the
        // top bits of the byte.
        {{"-b", "8"}, 1, {128, 128, 3, 128, 128, 136, 253}},
        {{"-b", "4"}, 1, {128, 128, 0, 128, 128, 128, 240}},
        // Wider: what the level plays, level x 16 - 32768 for 12 bits.
        {{"-b", "12"}, 2, {0, 0, -32080, 0, 16, 1968, 32080}},
        // A PWM counting to 1000: level x 65.536 - 32768, rounded.
        {{"--levels", "1000"}, 2, {0, 0, -32113, 0, 0, 1966, 32113}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "defaults" : c.options[0]);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", "-", "c.bin"});
        const run_result r = expand(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, wave_header(8000, c.width, 7 * c.width) + samples_of(c.samples, c.width));
    }

    // The decoding tables: the values of chosen rows of 16 codes.
    const struct {
        std::vector<std::string> options;
        std::vector<std::pair<int, std::vector<long>>> rows;  // the first code of a row, its values
    } tables[] = {
        {{"-b", "8"},
         {{0x00, {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}},
          {0x70, {63, 60, 57, 54, 50, 47, 43, 40, 36, 31, 27, 23, 18, 13, 8, 3}},
          {0x80, {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}},
          {0xF0, {193, 196, 199, 202, 206, 209, 213, 217, 220, 225, 229, 233, 238, 243, 248, 253}}}},
        {{"-l", "-p", "1000"},
         {{0x00, {-1000, -996, -988, -980, -972, -964, -957, -949, -941, -933, -925, -918, -910, -902, -894, -886}},
          {0x70, {-128, -121, -113, -105, -97, -89, -82, -74, -66, -58, -50, -43, -35, -27, -19, -11}},
          {0x80, {0, 11, 19, 27, 35, 43, 50, 58, 66, 74, 82, 89, 97, 105, 113, 121}},
          {0xF0, {878, 886, 894, 902, 910, 918, 925, 933, 941, 949, 957, 964, 972, 980, 988, 996}}}},
        {{"-l", "-b", "12"},
         {{0x00, {0, 8, 24, 40, 56, 72, 88, 104, 120, 136, 152, 168, 184, 200, 216, 232}},
          {0x80, {2048, 2072, 2088, 2104, 2120, 2136, 2152, 2168, 2184, 2200, 2216, 2232, 2248, 2264, 2280, 2296}},
          {0xF0, {3848, 3864, 3880, 3896, 3912, 3928, 3944, 3960, 3976, 3992, 4008, 4024, 4040, 4056, 4072, 4088}}}},
        {{"--levels", "1000"},
         {{0x70, {245, 234, 222, 210, 197, 183, 169, 154, 139, 123, 106, 89, 70, 51, 31, 10}},
          {0x80, {500, 500, 500, 500, 500, 501, 501, 501, 501, 501, 501, 501, 501, 502, 502, 502}}}},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.options[0] + " " + t.options[1]);
        std::vector<std::string> args = {"-t"};
        args.insert(args.end(), t.options.begin(), t.options.end());
        const run_result r = expand(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // The numbers between "= {" and "};", the rows' comments left out.
        std::vector<long> values;
        const std::string::size_type begin = r.out.find("= {"), end = r.out.find("};");
        ASSERT_NE(begin, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        std::string body = r.out.substr(begin + 3, end - begin - 3);
        for (std::string::size_type at; (at = body.find("/*")) != std::string::npos;)
            body.erase(at, body.find("*/", at) + 2 - at);
        std::istringstream in(body);
        for (std::string item; std::getline(in, item, ',');)
            if (item.find_first_of("0123456789") != std::string::npos)
                values.push_back(std::stol(item));
        ASSERT_EQ(values.size(), 256u) << r.out;
        for (const auto& [first, row] : t.rows)
            EXPECT_EQ(std::vector<long>(values.begin() + first, values.begin() + first + 16), row) << first;
    }
    // The last row of the 8-bit table as the README shows it.
    EXPECT_NE(expand({"-t", "-b", "8"}).out.find(
                  "\n    /* 0xF0 */ 193, 196, 199, 202, 206, 209, 213, 217, 220, 225, 229, 233, 238, 243, 248, 253,\n};\n"),
              std::string::npos);
}

// An input whose length is not known before it is read: the header carries
// the sizes of a streamed file, rewritten with the real ones where the
// output is a regular file that can be.
TEST_F(expand_cli, streamed_input)
{
    // Longer than the stream buffers, so that it takes several reads.
    std::string codes;
    for (int i = 0; i < 300000; ++i)
        codes += static_cast<char>(i * 7 % 251);
    const std::string whole = wave16_header(8000, 2 * codes.size()) + expanded_samples(codes);
    const std::string small = codes.substr(0, 60000);  // what a pipe holds
    const std::string small_whole = wave16_header(8000, 120000) + expanded_samples(small);

    launch from_pipe;
    from_pipe.pipe_stdin = true;
    from_pipe.stdin_bytes = small;
    run_result r = expand({"-o", "a.wav", "-"}, from_pipe);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("a.wav"), small_whole);

    r = expand({"-o", "-", "-"}, from_pipe);  // a pipe to a pipe: nothing to rewrite
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, wave16_header(8000, 0xFFFFFFFF, 0xFFFFFFFF) + expanded_samples(small));

    // Standard output on a regular file is rewritten too, but not one
    // opened for appending, where every write goes to the end.
    launch to_file = from_pipe;
    to_file.stdout_file = dir + "/b.wav";
    to_file.stdout_flags = O_WRONLY | O_CREAT | O_TRUNC;
    EXPECT_EQ(expand({"-o", "-", "-"}, to_file).status, 0);
    EXPECT_EQ(get("b.wav"), small_whole);
    put("c.wav", "");
    to_file.stdout_file = dir + "/c.wav";
    to_file.stdout_flags = O_WRONLY | O_APPEND;
    EXPECT_EQ(expand({"-o", "-", "-"}, to_file).status, 0);
    EXPECT_EQ(get("c.wav"), wave16_header(8000, 0xFFFFFFFF, 0xFFFFFFFF) + expanded_samples(small));

    // A FIFO fed by a writer that ends.
    std::thread feeder = feed_fifo(dir + "/k.bin", codes);
    r = expand({"k.bin"});
    feeder.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("k.bin.wav"), whole);

    // Standard input needs a name for the output.
    EXPECT_EQ(expand({"-"}, from_pipe).status, 2);
}

// A file longer than a WAVE file can describe is refused before anything
// is written (a sparse file: no disk is used).
TEST_F(expand_cli, too_long_for_a_wave_file)
{
    for (std::uint64_t size : {max_codes, max_codes + 1}) {
        SCOPED_TRACE(size);
        const std::string path = dir + "/big.bin";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
        if (size > max_codes) {
            run_result r = expand({"big.bin"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "kestrel-expand: big.bin: too long for a WAVE file\n");
            EXPECT_FALSE(std::filesystem::exists(dir + "/big.bin.wav"));
        } else {
            // The largest that fits is taken; /dev/full ends it at the
            // first write.
            launch how;
            how.stdout_file = "/dev/full";
            run_result r = expand({"-o", "-", "big.bin"}, how);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "kestrel-expand: error writing standard output: No space left on device\n");
        }
    }
}

// The decoding table for the player, compiled by the system's C compiler
// and run: every value against the model's expansion and levels.
TEST_F(expand_cli, decoding_table_compiles_and_matches_the_expansion)
{
    if (std::system("command -v cc > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no C compiler (cc) to build the table with";
    put("main.c",
        "#include <stdio.h>\n#include \"table.h\"\n"
        "int main(void) {\n    int i;\n    for (i = 0; i < 256; ++i)\n"
        "        printf(\"%ld\\n\", (long)levels[i]);\n    return 0;\n}\n");
    for (bool u255 : {true, false})
        for (std::int32_t peak : {32768, 1000})
            for (int bits : {0, 8, 12}) {
                SCOPED_TRACE(std::string(u255 ? "u255law" : "linear") + " at " + std::to_string(peak) +
                             ", bits " + std::to_string(bits));
                std::vector<std::string> args = {"-t", "-p", std::to_string(peak), "-n", "levels",
                                                 "-o", "table.h"};
                if (!u255)
                    args.push_back("-l");
                if (bits)
                    args.insert(args.end(), {"-b", std::to_string(bits)});
                run_result r = expand(args);
                ASSERT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "");
                const std::string type = bits == 0 ? "int16_t" : bits == 8 ? "uint8_t" : "uint16_t";
                EXPECT_NE(get("table.h").find("static const " + type + " levels[256] = {\n"),
                          std::string::npos);
                const std::string cmd = "cd '" + dir +
                                        "' && cc -std=c99 -Wall -Wextra -pedantic -Werror -o player "
                                        "main.c && ./player > values.txt";
                ASSERT_EQ(std::system(cmd.c_str()), 0) << get("table.h");
                const reference_expansion t(u255, peak, bits > 0);
                std::string expected;
                for (int c = 0; c < 256; ++c)
                    expected += std::to_string(reference_dac_level(bits, 0, t.sample[c])) + "\n";
                EXPECT_EQ(get("values.txt"), expected);
            }

    // The default coder and name, for an 8-bit DAC, to standard output.
    run_result r = expand({"-t", "-b", "8"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find("    /* 0x10 */")),
              "/* The decoding table for Kestrel codes, written by\n"
              "   kestrel-expand -t -p 32768 -b 8\n"
              "     coder:      mu-law (mu = 255)\n"
              "     peak level: 32768\n"
              "     values:     levels for an 8-bit DAC or PWM, 0 to 255, silence at 128\n"
              "   Index it with a code byte.  To play a code file, write\n"
              "     kestrel_expand[code]\n"
              "   to the output for each code byte in turn, at the rate the codes were\n"
              "   made for: the input's sample rate divided by kestrel's averaging factor. */\n"
              "#include <stdint.h>\n\n"
              "static const uint8_t kestrel_expand[256] = {\n"
              "    /* 0x00 */ 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,\n");
}

// Standard error, or standard output, appended to an input: refused before
// anything is written, the codes kept whole; with standard error the
// input, not even the line is written.
TEST_F(expand_cli, lines_into_an_input_are_refused)
{
    const struct {
        std::vector<std::string> args;
        bool on_stderr;  // standard error appended to kick.bin, else standard output
        std::string err;
    } into_input[] = {
        {{"-o", "x.wav", "kick.bin"}, true, ""},
        {{"-Z", "-o", "x.wav", "kick.bin"}, true, ""},
        {{"nope.bin", "kick.bin"}, true, ""},
        {{"-o", "-", "kick.bin"}, false, "kestrel-expand: standard output is the input file\n"},
    };
    for (const auto& c : into_input) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        put("kick.bin", "\x80\x81");
        launch into;
        (c.on_stderr ? into.stderr_file : into.stdout_file) = dir + "/kick.bin";
        (c.on_stderr ? into.stderr_flags : into.stdout_flags) = O_WRONLY | O_APPEND;
        const run_result r = expand(c.args, into);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(get("kick.bin"), "\x80\x81");
        EXPECT_FALSE(std::filesystem::exists(dir + "/x.wav"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/kick.bin.wav"));
    }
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
        {{"-o", "/dev/full", "kick.bin"}, 1, "kestrel-expand: /dev/full: No space left on device\n"},
        {{"-t", "-o", "/dev/full"}, 1, "kestrel-expand: /dev/full: No space left on device\n"},
        {{"-t", "-o", "no/such/table.h"}, 1, "kestrel-expand: no/such/table.h: No such file or directory\n"},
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
    EXPECT_EQ(help.out.rfind("usage: kestrel-expand [-l | -c coder] [--start n] [-p n] [-b bits | --levels N]\n"
                            "                      [-r rate] [-f | -o out.wav] file.bin ...\n", 0),
              0u);
    // Each wrong command line: status 2, its reason, then the usage.
    const std::string bits = "bad number of bits (1 to 16): ", name = "not a C identifier: ",
                      taken = "a name the table's includes, C or C++ take: ";
    const struct {
        std::vector<std::string> args;
        std::string why;
    } wrong[] = {
        {{}, "no input file"},
        {{"-x", "kick.bin"}, "unknown option -x"},
        {{"-r", "0", "kick.bin"}, "bad sample rate: 0"},
        {{"-r", "12k", "kick.bin"}, "bad sample rate: 12k"},
        {{"-o", "a.wav", "kick.bin", "kick.bin"}, "-o takes one input only"},
        {{"-p"}, "option -p needs a value"},
        {{"-"}, "standard input needs -o"},
        {{"-f", "-o", "a.wav", "kick.bin"}, "-f goes with derived output names, not with -o"},
        {{"-c", "auto", "kick.bin"}, "no coder is named auto (mulaw, linear, pcm8, pcm8s1, pcm8s2, ima4)"},
        // A start is ima4's, 0 to 88.
        {{"-c", "ima4", "--start", "89", "kick.bin"}, "bad start (0 to 88): 89"},
        {{"-c", "ima4", "--start", "-1", "kick.bin"}, "bad start (0 to 88): -1"},
        {{"--start", "3", "kick.bin"}, "--start goes with a coder that starts from a state (ima4), not mulaw"},
        // The table takes no input; -b 1 to 16 and a C name, with -t only.
        {{"-t", "kick.bin"}, "-t takes no input file"},
        {{"-t", "-b", "0"}, bits + "0"}, {{"-t", "-b", "17"}, bits + "17"}, {{"-t", "-b", "8x"}, bits + "8x"},
        {{"-t", "-n", "1abc"}, name + "1abc"}, {{"-t", "-n", "a-b"}, name + "a-b"}, {{"-t", "-n", ""}, name},
        // Names the table's includes may define, keywords of C and C++, main.
        {{"-t", "-n", "int"}, taken + "int"}, {{"-t", "-n", "uint8_t"}, taken + "uint8_t"},
        {{"-t", "-n", "int16_t"}, taken + "int16_t"}, {{"-t", "-n", "size_t"}, taken + "size_t"},
        {{"-t", "-n", "SIZE_MAX"}, taken + "SIZE_MAX"}, {{"-t", "-n", "INT8_MIN"}, taken + "INT8_MIN"},
        {{"-t", "-n", "UINT16_C"}, taken + "UINT16_C"}, {{"-t", "-n", "NULL"}, taken + "NULL"},
        {{"-t", "-n", "CHAR_BIT"}, taken + "CHAR_BIT"}, {{"-t", "-n", "class"}, taken + "class"},
        {{"-t", "-n", "new"}, taken + "new"}, {{"-t", "-n", "main"}, taken + "main"},
        {{"-t", "-n", "__x"}, taken + "__x"}, {{"-t", "-n", "_Table"}, taken + "_Table"},
        {{"-t", "-r", "8000"}, "-r does not go with -t"},
        {{"-n", "x", "kick.bin"}, "-n goes with -t"}, {{"-b", "8", "--levels", "9", "kick.bin"}, "-b and --levels do not go together"},
    };
    const std::string usage = help.out;
    for (const auto& w : wrong) {
        run_result r = expand(w.args);
        EXPECT_EQ(r.status, 2) << w.why;
        // A name refused: its line says all, and where the usage is.
        const bool named = w.why.rfind(name, 0) == 0 || w.why.rfind(taken, 0) == 0;
        EXPECT_EQ(r.err, "kestrel-expand: " + w.why + "\n" +
                             (named ? "kestrel-expand: see kestrel-expand --help for the usage\n" : usage));
    }
    // A name after the inputs is an input too.
    run_result r = expand({"kick.bin", "-p"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrel-expand: kick.bin.wav: exists; give -f to replace it, or -o to name the output\n"
                     "kestrel-expand: -p: No such file or directory\n");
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
        back.push_back("-f");  // the expansion of the round trip before is replaced
        back.push_back("x.bin");
        EXPECT_EQ(expand(back).status, 0);
        std::vector<int> in = wave_samples(get("x.wav")), out = wave_samples(get("x.bin.wav"));
        // A program that could not run leaves nothing to compare.
        if (in.empty() || in.size() != out.size()) {
            ADD_FAILURE() << in.size() << " samples in, " << out.size() << " out";
            return 0;
        }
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
