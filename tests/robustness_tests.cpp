// Damaged and hostile files: every prefix of valid files, and a table of
// malformed ones.  Each must end with a known message, keep what it wrote,
// and never crash or hang.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Runs the program on cut and malformed WAVE files and checks its console output, exit status and
// output file. The first test converts a sound file whole, then converts its prefixes one by one
// and requires the output to be the start of the whole one, with console lines drawn from a fixed
// set of patterns. The second holds a table of malformed files, for which the text, the status and
// the folder's contents must match exactly. Both reuse the input name x.wav in the test's folder,
// so the old output is removed before a new run is judged.
const std::string fmt16 = fmt_chunk(1, 16);
const std::vector<int> quiet_values = {100, -200, 300};
// Built from quiet_values, so it must stay below it: constants in one file are initialized in the
// order they are written.
const std::string data16 = chunk("data", samples16(quiet_values));

class robustness : public in_temp_dir {};

// Whether line matches pattern, where '#' stands for a run of decimal digits,
// '~' for an optional minus sign and '?' for up to four characters of any kind.
bool matches(const char* line, const char* pattern)
{
    // The pattern is consumed one character per call, and its end matches only the end of the
    // line, so a match covers the whole line.
    switch (*pattern) {
    case '\0':
        return *line == '\0';
    case '~':
        return matches(line + (*line == '-'), pattern + 1);
    // The digit run is taken whole and never given back, so a pattern with a literal digit
    // straight after '#' could not match.
    case '#': {
        const char* at = line;
        if (*at < '0' || *at > '9')
            return false;
        while (*at >= '0' && *at <= '9')
            ++at;
        return matches(at, pattern + 1);
    }
    case '?':
        // Shorter spans are tried first, so an empty chunk name fits: "Processing chunk... , 0
        // bytes" matches with n = 0.
        for (int n = 0; n <= 4; ++n) {
            if (matches(line + n, pattern + 1))
                return true;
            // The terminator is checked after the attempt, because the rest of the pattern may
            // match an empty remainder; going further would read past the string.
            if (line[n] == '\0')
                break;
        }
        return false;
    default:
        return *line == *pattern && matches(line + 1, pattern + 1);
    }
}

// Every line the program can print for an input named x.wav.
bool known_line(const std::string& line)
{
    // The peak has no '~' before its '#', so a negative peak is not a known line, whereas chunk
    // sizes and bit depths may be negative.
    static const char* const known[] = {
        "", "KESTREL Version " KESTREL_VERSION, "Copyright (c) 2026 the Kestrel developers",
        "Please send comments and bug reports to", "kestrel-bugs@example.org",
        "Opening input file: x.wav OK.", "Opening output file:  x.bin  OK",
        "Processing chunk... ?, ~# bytes", "~# bit data, Channels = 1", "~# bit data, Channels = 2",
        "Peak audio value = #", "Output format: Linear offset", "End of file.",
        "Unexpected end of data", "No header detected before data!", "Unknown audio format"};
    for (const char* pattern : known)
        if (matches(line.c_str(), pattern))
            return true;
    // The headroom is printed as "%2d%", so a one-digit value has a blank before it.
    std::size_t at = std::strlen("Unused audio headroom = ");
    if (line.compare(0, at, "Unused audio headroom = ") != 0)
        return false;
    // For " 5%" this steps over the blank, leaving "5%" for the pattern.
    while (at < line.size() && line[at] == ' ')
        ++at;
    return matches(line.c_str() + at, "~#%");
}

// A failed input's one line on standard error: "kestrel: x.wav: " and a reason.
bool one_reason_line(const std::string& err)
{
    const std::string start = "kestrel: x.wav: ";
    // The size test demands at least one character of reason besides the newline, and the first
    // newline must also be the last character, which rules out a second line.
    return err.size() > start.size() + 1 && err.compare(0, start.size(), start) == 0 &&
           err.find('\n') == err.size() - 1;
}

TEST_F(robustness, every_prefix_gives_a_prefix_of_the_output)
{
    std::vector<int> ramp;
    for (int i = 0; i < 30; ++i)
        ramp.push_back(i * 2000 - 29000);
    // With 41 bytes, the stereo case has 20 whole frames and one byte over; the largest value,
    // 240, still fits a byte.
    std::string bytes8;
    for (int i = 0; i < 41; ++i)
        bytes8 += static_cast<char>(i * 6);
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> args;
    } cases[] = {
        {"16-bit mono, odd sizes, LIST, two data chunks",
         riff(fmt16 + chunk("LIST", "abc") + chunk_declared("data", 7, samples16({1, 2, 3, 4})) +
              chunk("data", samples16(ramp))),
         {"-v"}},
        {"8-bit stereo of odd size", riff(fmt_chunk(2, 8) + chunk("data", bytes8) + chunk("junk", "a")), {}},
        {"16-bit stereo, two data chunks, 18-byte format",
         riff(chunk("fmt ", fmt_body(2, 16, 4) + le16(0)) + chunk("data", samples16(ramp)) +
              chunk("data", samples16({5, 6}))),
         {"-l"}},
        {"8-bit mono at factor 4", riff(fmt_chunk(1, 8) + chunk("data", bytes8)), {"-s", "10"}},
        {"16-bit mono at factor 4, inverted", riff(chunk("LIST", "") + fmt16 + chunk("data", samples16(ramp))),
         {"-s", "7", "-i", "-l"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.push_back("x.wav");
        put("x.wav", c.file);
        // The complete file must convert first, since its output is the yardstick for the
        // prefixes.
        ASSERT_EQ(run(args).status, 0);
        const std::string whole = get("x.bin");
        // An empty yardstick would let runs that write nothing pass for good ones.
        ASSERT_FALSE(whole.empty());
        // The bounds take in both the empty file and the complete one.
        for (std::size_t length = 0; length <= c.file.size(); ++length) {
            SCOPED_TRACE(length);
            // Without this, a prefix that produces no output would be judged by the file left from
            // the run before.
            std::remove((dir + "/x.bin").c_str());
            put("x.wav", c.file.substr(0, length));
            run_result r = run(args);
            // A run killed by a signal is reported as 128 plus the signal number, and a failed
            // start as 127, so both are caught here.
            EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
            // A failed input says why in one line; a clean run says nothing.
            if (r.status == 0)
                EXPECT_EQ(r.err, "");
            else
                EXPECT_TRUE(one_reason_line(r.err)) << r.err;
            std::size_t at = 0, end;
            while ((end = r.out.find('\n', at)) != std::string::npos) {
                EXPECT_TRUE(known_line(r.out.substr(at, end - at))) << r.out.substr(at, end - at);
                at = end + 1;
            }
            // After the loop, at stands just past the last newline; any text left over means a
            // line was not finished.
            EXPECT_EQ(at, r.out.size()) << "unterminated last line";
            // A missing file reads as empty, which counts as a prefix, so a run may fail before it
            // creates x.bin.
            const std::string part = get("x.bin");
            EXPECT_EQ(whole.compare(0, part.size(), part), 0) << "not a prefix";
        }
    }
}

TEST_F(robustness, malformed_files)
{
    const std::string o = opening("x.wav", "x.bin");
    const std::string end = "Unexpected end of data\n";
    const std::string q = codes(quiet_values);
    // A peak of 300 leaves (32768 - 300) x 100 / 32768 = 99.08, cut to 99 percent.
    const std::string quiet_report = report(300, 99);
    const std::string stops = "";  // nothing follows the input: the run ends with it
    // Expected output follows from the bytes present. Data cut to 5 of 6 bytes yields two codes,
    // as the fifth byte is half a sample; with -s 1 the three values give one code, for 200 / 3 =
    // 66. The 52 zeros after the RIFF header make six empty 8-byte chunk headers, hence six lines,
    // with 4 bytes left over.
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> args;
        std::string out;
        int status;
        std::string written;  // x.bin; none at all when empty
        std::string why;      // the reason on standard error
    } cases[] = {
        {"a skipped chunk of size 7FFFFFFF: the pad rounding does not overflow",
         riff(fmt16 + chunk_declared("LIST", 0x7FFFFFFF, "abc")), {"-v"},
         processing("fmt ", 16) + format16 + processing("LIST", 2147483647), 1, "", "no data chunk"},
        {"a skipped chunk of size 80000000 is empty",
         riff(fmt16 + chunk_declared("LIST", 0x80000000, "") + data16), {"-v"},
         processing("fmt ", 16) + format16 + processing("LIST", -2147483647L - 1) + processing("data", 6) +
             quiet_report + "End of file.\n",
         0, q, ""},
        {"a format chunk of size 7FFFFFFF: no data chunk follows",
         riff(chunk_declared("fmt ", 0x7FFFFFFF, fmt_body(1, 16, 2)) + data16), {"-v"},
         processing("fmt ", 2147483647) + format16, 1, "", "no data chunk"},
        {"a format chunk of size FFFFFFFF is read as 16 bytes",
         riff(chunk_declared("fmt ", 0xFFFFFFFF, fmt_body(1, 16, 2)) + data16), {}, format16 + quiet_report, 0, q, ""},
        {"data of size 7FFFFFFF runs to the end of the file",
         riff(fmt16 + chunk_declared("data", 0x7FFFFFFF, samples16(quiet_values))), {}, format16 + quiet_report,
         0, q, ""},
        {"data of size 7FFFFFFF at the largest factor: the size the file holds",
         riff(fmt16 + chunk_declared("data", 0x7FFFFFFF, samples16(quiet_values))), {"-s", "1"},
         format16 + quiet_report, 0, codes({200 / 3}), ""},
        {"a skipped chunk larger than the rest of the file",
         riff(fmt16 + data16 + chunk_declared("LIST", 1000, "abc")), {}, format16 + quiet_report, 0, q, ""},
        {"data larger than the rest of the file",
         riff(fmt16 + chunk_declared("data", 1000, samples16(quiet_values))), {}, format16 + end, 1, q,
         "data chunk cut short: 6 of 1000 bytes present" + stops},
        {"data cut inside its last frame",
         riff(fmt16 + chunk_declared("data", 6, samples16(quiet_values).substr(0, 5))), {}, format16 + end, 1,
         q.substr(0, 2), "data chunk cut short: 5 of 6 bytes present" + stops},
        {"a chunk header cut short after the format",
         riff(fmt16) + "da", {"-v"}, processing("fmt ", 16) + format16 + "End of file.\n", 1, "",
         "no data chunk"},
        {"nothing but zeros", std::string(64, '\0'), {}, "Not a RIFF file\n", 1, "",
         "not a RIFF WAVE file (it begins with \"\\x00\\x00\\x00\\x00\")" + stops},
        {"a RIFF header and zeros", "RIFF" + le32(56) + "WAVE" + std::string(52, '\0'), {"-v"},
         processing("", 0) + processing("", 0) + processing("", 0) + processing("", 0) + processing("", 0) +
             processing("", 0) + "End of file.\n",
         1, "", "no data chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir + "/x.bin").c_str());
        put("x.wav", c.file);
        std::vector<std::string> args = c.args;
        args.push_back("x.wav");
        run_result r = run(args);
        // Only the first argument is looked at, so a verbose case must list -v first or the notice
        // will not be expected.
        const bool verbose = !c.args.empty() && c.args[0] == "-v";
        EXPECT_EQ(r.out, banner + (verbose ? notice : "") + o + c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.why.empty() ? "" : "kestrel: x.wav: " + c.why + "\n");
        std::map<std::string, std::string> expected = {{"x.wav", c.file}};
        // A successful run must leave x.bin even if it is empty; a failed one that wrote nothing
        // must leave no file.
        if (!c.written.empty() || c.status == 0)
            expected["x.bin"] = c.written;
        // Comparing the whole folder also shows that the input is unchanged and that no stray file
        // remains.
        EXPECT_EQ(files(), expected);
    }
}

}  // namespace
