// End-to-end runs of the command line and the chunk walk: stdout byte for
// byte, the exit status and every file left in the folder.
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pcm/frames.h"
#include "support.h"

namespace {

using files_map = std::map<std::string, std::string>;

// The peak is 300 and the sum is 200. Against the default level of 32768 the headroom is (32768 -
// 300) * 100 / 32768 = 99 in whole numbers, the figure that goes with 300 in the reports below.
// Changing a sample changes those literals too.
const std::vector<int> quiet_values = {100, -200, 300};
const std::string quiet = wav16(quiet_values);

// What a conversion prints after its opening lines when -v is not given: the format line, then the
// report with peak and headroom. The tone peaks at the full 32768, which leaves a headroom of 0.
const std::string tone_lines = format16 + report(32768, 0);
const std::string quiet_lines = format16 + report(300, 99);

// Expected both for a run without arguments, which exits with 2, and for --help, which exits with
// 0. The text is compared byte for byte, so a change of spacing in the program's help must be made
// here as well.
std::string usage()
{
    return "Usage: kestrel [options] filename.wav\n"
           "Where options include:\n"
           "       -i          : Invert waveform\n"
           "       -l          : Linear output format instead of mu-law\n"
           "       -o outfile  : Output file name (default is filename.bin)\n"
           "       -p n        : Peak level (default is 32768)\n"
           "       -s m        : Output file size in bytes\n"
           "       -v          : Set verbose mode\n";
}

// One run of the program and all it may leave behind. Rows are written as positional initialisers,
// so the order of the fields matters, and a new field belongs at the end with a default.
struct cli_case {
    // Shown by the trace when an expectation fails, which is how a failing row of a table is
    // found.
    const char* name;
    files_map inputs;
    // The arguments after the program's own name; an empty list is a run with no arguments at all.
    std::vector<std::string> args;
    std::string out;  // stdout after the banner
    int status;
    files_map made;   // files the run leaves besides its inputs
    // Compared even when a row leaves it out, so such a row asserts that the run is silent on
    // standard error.
    std::string err = "";  // stderr, whole
};

// The fixture adds a table-row runner to the temporary folder. Tests that need links, FIFOs,
// redirected streams or a changed environment call put() and run() themselves instead.
class cli : public in_temp_dir {
protected:
    // Writes the inputs, runs the program once, compares both streams, the status and the whole
    // folder, then empties the folder. The checks are EXPECTs, so a mismatch still reaches the
    // clean-up and the next row starts fresh. Anything a test puts in the folder before calling
    // this is gone afterwards.
    void check(const cli_case& c)
    {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : c.inputs)
            put(name, bytes);
        run_result r = run(c.args);
        EXPECT_EQ(r.out, banner + c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        // The expected folder starts as a copy of the inputs, so an input that was changed or
        // removed fails the row just as a stray output does.
        files_map expected = c.inputs;
        // Assignment rather than insertion: an output named like a file that was there before
        // replaces its expected bytes, as when a.bin holds old codes and is then converted into.
        for (const auto& [name, bytes] : c.made)
            expected[name] = bytes;
        EXPECT_EQ(files(), expected);
        // The folder is deleted and made again so that no output of this row can pass for, or get
        // in the way of, one of the next.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
    }
};

TEST_F(cli, options_and_arguments)
{
    // With its extension the name has 204 bytes, long enough to overrun a short fixed buffer yet
    // below the 255 bytes that common Linux file systems allow for one name.
    const std::string long_stem(200, 'n');
    // Arguments are taken from left to right, and an option reaches only the inputs after it.
    // Options go by their first letter in either case: -Verbose acts as -v and -L as -l. In -p500
    // the attached digits are not the value; the next argument is, so kick.wav is consumed as a
    // number, no input remains and the status is 0. Warnings leave the status at 0, while an input
    // that cannot be opened makes it 1 without ending the run.
    const cli_case cases[] = {
        {"no arguments", {}, {}, usage(), 2, {}},
        {"options only", {}, {"-i", "-l", "-p", "7"}, "", 0, {}},
        {"each -v prints the notice", {}, {"-v", "-Verbose"}, std::string(notice) + notice, 0, {}},
        {"unknown options",
         {},
         {"-x", "-", "-9", "-\xE9"},
         "Unknown option: -x\nUnknown option: -\nUnknown option: -9\nUnknown option: -\xE9\n",
         0,
         {}},
        {"a value option takes the next argument", {{"kick.wav", tone}}, {"-p500", "kick.wav"}, "", 0, {},
         "kestrel: warning: -p500 \"kick.wav\" has no digits; read as 0 (peak level 1)\n"},
        {"a value option in last place does nothing",
         {{"a.wav", tone}},
         {"a.wav", "-o"},
         opening("a.wav", "a.bin") + tone_lines,
         0,
         {{"a.bin", codes(tone_values)}},
         "kestrel: warning: -o has no value after it; it does nothing\n"},
        // As people type it: the console record is the same, and a line
        // says the option applies to nothing.
        {"options after the last input do nothing",
         {{"a.wav", tone}},
         {"a.wav", "-o", "out.bin", "-i"},
         opening("a.wav", "a.bin") + tone_lines,
         0,
         {{"a.bin", codes(tone_values)}},
         "kestrel: warning: -o out.bin comes after the last input, and options apply to the inputs after them: it "
         "does nothing\n"
         "kestrel: warning: -i comes after the last input, and options apply to the inputs after them: it does "
         "nothing\n"},
        {"-o is kept for every later input",
         {{"a.wav", tone}, {"b.wav", quiet}},
         {"-o", "out.bin", "a.wav", "b.wav"},
         opening("a.wav", "out.bin") + tone_lines + opening("b.wav", "out.bin") + quiet_lines,
         0,
         {{"out.bin", codes(quiet_values)}},
         "kestrel: warning: out.bin: the codes of b.wav replace those of a.wav\n"},
        {"an option affects only later inputs",
         {{"a.wav", tone}, {"b.wav", quiet}},
         {"a.wav", "-L", "b.wav"},
         opening("a.wav", "a.bin") + tone_lines + opening("b.wav", "b.bin") + format16 +
             report(300, 99, true),
         0,
         {{"a.bin", codes(tone_values)}, {"b.bin", codes(quiet_values, false)}}},
        {"a slash begins a file name",
         {{"a.wav", tone}},
         {"/nonexistent/x.wav", "a.wav"},
         "\nOpening input file: /nonexistent/x.wav  Unable to open file\n" +
             opening("a.wav", "a.bin") + tone_lines,
         1,
         {{"a.bin", codes(tone_values)}},
         "kestrel: /nonexistent/x.wav: cannot open: No such file or directory\n"},
        {"a missing input and an empty argument fail, the run goes on",
         {{"a.wav", tone}},
         {"nope.wav", "", "a.wav"},
         "\nOpening input file: nope.wav  Unable to open file\n"
         "\nOpening input file:   Unable to open file\n" +
             opening("a.wav", "a.bin") + tone_lines,
         1,
         {{"a.bin", codes(tone_values)}},
         "kestrel: nope.wav: cannot open: No such file or directory\n"
         "kestrel: : cannot open: No such file or directory\n"},
        {"names of any length",
         {{long_stem + ".wav", tone}},
         {long_stem + ".wav", "-o", long_stem + "x.out", long_stem + ".wav"},
         opening(long_stem + ".wav", long_stem + ".bin") + tone_lines +
             opening(long_stem + ".wav", long_stem + "x.out") + tone_lines,
         0,
         {{long_stem + ".bin", codes(tone_values)},
          {long_stem + "x.out", codes(tone_values)}}},
    };
    // Each row gets a folder of its own through check(), so rows can be reordered or added freely.
    for (const auto& c : cases)
        check(c);
}

// Headroom is (level - peak) * 100 / level, cut to a whole number. For level 500 that is 200 * 100
// / 500 = 40, for 12 it is -288 * 100 / 12 = -2400, and for 1 it is -29900. The -s run at the end
// asks for one byte, so all three samples are averaged into one code: (100 - 200 + 300) / 3 = 66.
TEST_F(cli, peak_level_values)
{
    // The peak of the file is 300, so the headroom shows the peak level.
    const std::string w = "kestrel: warning: -p \"";
    // Every warning about a value begins this way, with the argument quoted as it was typed,
    // blanks included.
    const struct {
        // Values beyond 32 bits keep their low 32 bits: 4294967796 is 2^32 + 500 and reads as 500.
        // 2147483648 wraps to -2147483648, which has no positive counterpart in 32 bits, so it
        // ends at level 1, while -500 simply becomes 500.
        const char* value;
        // The largest level, 2147483647, still has a headroom of 99, although its product with 100
        // does not fit in 32 bits.
        int peak_level, headroom;
        std::string err;  // how the value was read, where it may not be what was meant
    } cases[] = {
        {"-500", 500, 40, ""},                  // made positive
        {"0", 1, -29900, ""},                   // below 1 becomes 1
        {"abc", 1, -29900, w + "abc\" has no digits; read as 0 (peak level 1)\n"},
        {" +12x", 12, -2400, w + " +12x\": what follows the digits is ignored; read as 12\n"},
        {" 12\t", 12, -2400, ""},               // blanks around the digits are fine
        {"4294967796", 500, 40, w + "4294967796\" is beyond the 32-bit range; read as 500\n"},
        {"2147483648", 1, -29900,               // wraps to the most negative value, then 1
         w + "2147483648\" is beyond the 32-bit range; read as -2147483648 (peak level 1)\n"},
        {"-4294967796", 500, 40,
         w + "-4294967796\" is beyond the 32-bit range; read as -500 (peak level 500)\n"},
        {"-2147483648", 1, -29900, ""},         // in range; no positive counterpart
        {"2147483647", 2147483647, 99, ""},
    };
    // The value serves as both the row's name and the argument. The expected codes are made with
    // the same peak level, so the row checks that the level scales the samples as well as the
    // printed headroom.
    for (const auto& c : cases) {
        check({c.value,
               {{"q.wav", quiet}},
               {"-p", c.value, "q.wav"},
               opening("q.wav", "q.bin") + format16 + report(300, c.headroom),
               0,
               {{"q.bin", codes(quiet_values, true, c.peak_level)}},
               c.err});
    }
    // -s is read the same way.
    check({"-s 1k",
           {{"q.wav", quiet}},
           {"-s", "1k", "q.wav"},
           opening("q.wav", "q.bin") + format16 + report(300, 99),
           0,
           {{"q.bin", codes({200 / 3})}},
           "kestrel: warning: -s \"1k\": what follows the digits is ignored; read as 1\n"});
}

// Files the walker must refuse or get through.
TEST_F(cli, headers_and_chunks)
{
    // Three samples of two bytes give a data chunk of 6 bytes, the size the verbose line prints.
    const std::string data16 = chunk("data", samples16(quiet_values));
    const std::string fmt16 = fmt_chunk(1, 16);
    const std::string q = codes(quiet_values);
    // The verbose record of a plain file from the format chunk to the report. "End of file." is
    // left out because a walk that stops inside a chunk does not print it; rows add it where the
    // walk ends at a chunk boundary or within a chunk header.
    const std::string vq = processing("fmt ", 16) + format16 + processing("data", 6) + report(300, 99);
    const std::string o = opening("x.wav", "x.bin");
    // Added to a fatal error only when further inputs follow. Rows whose refused file is the last
    // argument expect a bare newline instead.
    const std::string stops = "; the run stops here and later inputs are not converted\n";
    // A refused input leaves no output of its own behind.
    const cli_case cases[] = {
        {"not RIFF is fatal",
         {{"x.wav", "RIFX" + tone.substr(4)}, {"a.wav", tone}},
         {"x.wav", "a.wav"},
         o + "Not a RIFF file\n",
         1,
         {},
         "kestrel: x.wav: not a RIFF WAVE file (it begins with \"RIFX\"); convert it with: sox x.wav -b 16 x-16.wav" +
             stops},
        {"riff in lower case", {{"x.wav", "riff" + tone.substr(4)}}, {"x.wav"}, o + "Not a RIFF file\n", 1, {},
         "kestrel: x.wav: not a RIFF WAVE file (it begins with \"riff\")\n"},
        {"RF64",
         {{"x.wav", "RF64" + tone.substr(4)}},
         {"x.wav"},
         o + "Not a RIFF file\n",
         1,
         {},
         "kestrel: x.wav: an RF64 file (a WAVE file for 4 GiB and more) is not read; convert it with: "
         "sox x.wav -b 16 x-16.wav\n"},
        {"the command quotes a name for the shell",
         {{"my 'pad'.wav", riff(chunk("fmt ", fmt_body(1, 32, 4, 3)) + chunk("data", ""))}},
         {"my 'pad'.wav"},
         opening("my 'pad'.wav", "my 'pad'.bin") + "Unknown audio format\n",
         1,
         {},
         "kestrel: my 'pad'.wav: 32-bit floating-point samples are not read; convert them with: "
         "sox 'my '\\''pad'\\''.wav' -b 16 'my '\\''pad'\\''-16.wav'\n"},
        {"not WAVE",
         {{"x.wav", "RIFF" + le32(4) + "AVI "}},
         {"x.wav"},
         o + "Unknown RIFF type\n",
         1,
         {},
         "kestrel: x.wav: a RIFF file of type \"AVI \", not WAVE\n"},
        {"shorter than 12 bytes is not fatal",
         {{"x.wav", "RIFF" + le32(4) + "WAV"}, {"a.wav", tone}},
         {"x.wav", "a.wav"},
         o + "Unexpected end of data\n" + opening("a.wav", "a.bin") + tone_lines,
         1,
         {{"a.bin", codes(tone_values)}},
         "kestrel: x.wav: too short for a WAVE file: 11 of its 12 header bytes\n"},
        {"an empty file", {{"x.wav", ""}}, {"x.wav"}, o + "Unexpected end of data\n", 1, {},
         "kestrel: x.wav: an empty file, not a WAVE file\n"},
        {"exactly the 12-byte header: no data chunk fails the input",
         {{"x.wav", riff("")}},
         {"-v", "x.wav"},
         notice + o + "End of file.\n",
         1,
         {},
         "kestrel: x.wav: no data chunk\n"},
        {"a well-formed file in verbose mode",
         {{"x.wav", riff(fmt16 + data16)}},
         {"-v", "x.wav"},
         notice + o + vq + "End of file.\n",
         0,
         {{"x.bin", q}}},
        {"capital chunk ids",
         {{"x.wav", riff(chunk("FMT ", fmt_body(1, 16, 2)) + chunk("DATA", samples16(quiet_values)))}},
         {"-v", "x.wav"},
         notice + o + processing("FMT ", 16) + format16 + processing("DATA", 6) + report(300, 99) +
             "End of file.\n",
         0,
         {{"x.bin", q}}},
        {"an 18-byte format chunk and an odd LIST chunk are passed over whole",
         {{"x.wav", riff(chunk("fmt ", fmt_body(1, 16, 2) + le16(0)) + chunk("LIST", "abcde") + data16)}},
         {"-v", "x.wav"},
         notice + o + processing("fmt ", 18) + format16 + processing("LIST", 5) +
             processing("data", 6) + report(300, 99) + "End of file.\n",
         0,
         {{"x.bin", q}}},
        {"8-bit mono odd data: the pad byte is passed over",
         {{"x.wav", riff(fmt_chunk(1, 8) + chunk("data", std::string("\x80\xFF\x00", 3)) + chunk("junk", "ab"))}},
         {"-v", "x.wav"},
         notice + o + processing("fmt ", 16) + "8 bit data, Channels = 1\n" + processing("data", 3) +
             report(32768, 0) + processing("junk", 2) + "End of file.\n",
         0,
         {{"x.bin", codes({0, 127 * 256, -32768})}}},
        {"16-bit data of odd size: the last frame takes the pad byte",
         {{"x.wav", riff(fmt16 + chunk_declared("data", 7, samples16({1, 2, 3, 4})) + chunk("junk", "ab"))}},
         {"-v", "x.wav"},
         notice + o + processing("fmt ", 16) + format16 + processing("data", 7) + report(4, 99) +
             processing("junk", 2) + "End of file.\n",
         0,
         {{"x.bin", codes({1, 2, 3, 4})}}},
        {"a stereo frame past the declared end is not given back",
         {{"x.wav", riff(fmt_chunk(2, 16) + chunk_declared("data", 6, samples16({10, 20, 30, 40})) +
                         chunk("junk", "ab"))}},
         {"-v", "x.wav"},
         notice + o + processing("fmt ", 16) + "16 bit data, Channels = 2\n" + processing("data", 6) +
             report(35, 99) + processing("junk", 2) + "End of file.\n",
         0,
         {{"x.bin", codes({15, 35})}}},
        {"a second format chunk applies to the data after it",
         {{"x.wav", riff(fmt16 + data16 + fmt_chunk(1, 8) + chunk("data", "\xC0\x40"))}},
         {"x.wav"},
         o + quiet_lines + "8 bit data, Channels = 1\n" + report(16384, 50),
         0,
         {{"x.bin", q + codes({16384, -16384})}}},
        {"data before the format is skipped and fails the input",
         {{"x.wav", riff(data16 + fmt16)}, {"a.wav", tone}},
         {"x.wav", "a.wav"},
         o + "No header detected before data!\n" + format16 + opening("a.wav", "a.bin") + tone_lines,
         1,
         {{"a.bin", codes(tone_values)}},
         "kestrel: x.wav: a data chunk before any format chunk\n"},
        {"a last chunk cut short ends the walk quietly",
         {{"x.wav", riff(fmt16 + data16) + chunk_declared("LIST", 10, "abcd")}},
         {"-v", "x.wav"},
         notice + o + vq + processing("LIST", 10),
         0,
         {{"x.bin", q}}},
        {"a missing pad byte after the last chunk ends the walk quietly",
         {{"x.wav", riff(fmt16 + data16) + chunk_declared("LIST", 3, "abc")}},
         {"-v", "x.wav"},
         notice + o + vq + processing("LIST", 3),
         0,
         {{"x.bin", q}}},
        {"a file ending inside a chunk header",
         {{"x.wav", riff(fmt16 + data16) + "LIS"}},
         {"-v", "x.wav"},
         notice + o + vq + "End of file.\n",
         0,
         {{"x.bin", q}}},
        {"a chunk of size FFFFFFFF is empty",
         {{"x.wav", riff(chunk_declared("junk", 0xFFFFFFFF, "") + fmt16 + data16)}},
         {"-v", "x.wav"},
         notice + o + processing("junk", -1) + vq + "End of file.\n",
         0,
         {{"x.bin", q}}},
        {"a chunk id holding a NUL is printed up to it",
         {{"x.wav", riff(chunk(std::string("ab\0d", 4), "xy") + fmt16 + data16)}},
         {"-v", "x.wav"},
         notice + o + processing("ab", 2) + vq + "End of file.\n",
         0,
         {{"x.bin", q}}},
    };
    // Some expected values, worked out: 8-bit samples are centred on 0x80 and scaled by 256, so
    // 0xFF gives 127 * 256 and 0xC0 gives 64 * 256 = 16384, a headroom of 50. Stereo frames are
    // averaged, (10 + 20) / 2 = 15 and (30 + 40) / 2 = 35. The second of those frames ends at byte
    // 8 of a chunk declared at 6, and the walk goes on from byte 8, where the junk chunk begins.
    for (const auto& c : cases)
        check(c);
}

// A block align of 0 reads frames of their natural size, as other readers
// do (an 8-bit mono buzz of 11025 Hz from an old tool); refused at the
// format chunk when there is none, an old output is left as it was.
TEST_F(cli, block_align_zero_means_frames_of_their_natural_size)
{
    // 96 bytes divide evenly into frames of each size tried below (1, 2, 4 and 6 bytes), so no run
    // ends in a partial frame.
    std::string bytes;
    // The step 37 is odd, so the low bytes of the 96 products all differ, and a reader that takes
    // frames of the wrong size or at the wrong offset gives different codes.
    for (int i = 0; i < 96; ++i)
        bytes += static_cast<char>(i * 37);
    // Pairs of channels and bits per sample, with natural frames of 1, 2, 2, 4, 6 and 4 bytes.
    for (const auto& [channels, bits] : {std::pair<int, int>{1, 8}, {2, 8}, {1, 16}, {2, 16}, {2, 24}, {1, 32}}) {
        SCOPED_TRACE(std::to_string(channels) + " x " + std::to_string(bits));
        // For example 2 channels of 24 bits: 2 * 24 / 8 = 6 bytes.
        const int natural = channels * bits / 8;
        // The two files differ only in the block align field, 0 here and the natural size in the
        // next one, so any difference in the results comes from that field.
        put("zero.wav", riff(chunk("fmt ", fmt_body(channels, bits, 0, 1, 11025)) + chunk("data", bytes)));
        put("natural.wav", riff(chunk("fmt ", fmt_body(channels, bits, natural, 1, 11025)) + chunk("data", bytes)));
        const run_result zero = run({"zero.wav"}), plain = run({"natural.wav"});
        EXPECT_EQ(zero.status, 0);
        EXPECT_EQ(zero.err, "");
        // The opening lines name different files, so the comparison starts at the format line. If
        // a run printed no such line, find() returns npos and substr() throws, which fails the
        // test instead of comparing nothing.
        EXPECT_EQ(zero.out.substr(zero.out.find("bit data")),
                  plain.out.substr(plain.out.find("bit data")));
        EXPECT_EQ(get("zero.bin"), get("natural.bin"));
    }
    put("x.bin", "an old output");
    // Two channels of 72 bits would need 2 * 72 / 8 = 18 bytes a frame, above the limit of 16. The
    // refusal comes before any data is converted, so x.bin must keep its earlier bytes.
    put("x.wav", riff(chunk("fmt ", fmt_body(2, 72, 0)) + chunk("data", bytes)));
    EXPECT_EQ(run({"x.wav"}).status, 1);
    EXPECT_EQ(get("x.bin"), "an old output");
}

// First a table of format chunks that end the run, then chunks with odd declared sizes, then
// chunks cut at every length. Refusals and cut chunks differ: a refused format stops later inputs
// and prints "Unknown audio format", a cut one prints "Unexpected end of data".
TEST_F(cli, format_chunks_refused)
{
    const std::string o = opening("x.wav", "x.bin");
    const std::string unknown = o + "Unknown audio format\n";
    const std::string short_end = o + "Unexpected end of data\n";
    const std::string data = chunk("data", samples16(quiet_values));
    const std::string x = "kestrel: x.wav: ";
    // Expected for every row of the table, since each is run with a.wav after the bad file. The
    // cut chunks further down are the only input of their run and end in a plain newline.
    const std::string stops = "; the run stops here and later inputs are not converted\n";
    // A whole 40-byte extensible body that rows below damage: its last byte is replaced to make an
    // unknown GUID, or it is cut at 22 bytes.
    const std::string ext = fmt_extensible_body(2, 32, 32, 8, 3);
    // First-order B-format: four channels of 24 bits, its own subformat GUID.
    const std::string ambisonic = fmt_extensible_body(4, 24, 24, 12).substr(0, 24) +
                                  std::string("\x01\x00\x00\x00\x21\x07\xD3\x11\x86\x44\xC8\xC1\xCA\x00\x00\x00", 16);
    // The suggested command depends on the row: -c 2, or -ac 2 for ffmpeg, appears where the file
    // has more than two channels, and no command is given where the chunk itself makes no sense,
    // as with 0 channels.
    const struct {
        const char* name;
        // Complete chunks with their headers, not just a body, so that a row can hold two format
        // chunks or declare a size that differs from the bytes present.
        std::string fmt;
        std::string out;
        std::string why;  // the reason on standard error
        // Left empty by the rows, which asserts that a refused format leaves no x.bin, not even an
        // empty one.
        files_map made = {};
    } cases[] = {
        {"float", chunk("fmt ", fmt_body(1, 32, 4, 3)), unknown,
         "32-bit floating-point samples are not read; convert them with: sox x.wav -b 16 x-16.wav"},
        {"A-law", chunk("fmt ", fmt_body(1, 8, 1, 6)), unknown,
         "A-law samples are not read; convert them with: sox x.wav -b 16 x-16.wav"},
        {"an unknown tag, 6 channels", chunk("fmt ", fmt_body(6, 16, 12, 0x4143)), unknown,
         "samples of format tag 0x4143 (not PCM) are not read; convert them with: sox x.wav -b 16 -c 2 x-16.wav"},
        // Where sox cannot convert the file: ffmpeg, or nothing.
        {"MP3 in a WAVE file", chunk("fmt ", fmt_body(2, 0, 1, 0x55)), unknown,
         "MP3 samples are not read; convert them with: ffmpeg -i x.wav -c:a pcm_s16le x-16.wav"},
        {"3 channels of 64 bits", chunk("fmt ", fmt_body(3, 64, 24)), unknown,
         "3 channels of 64-bit samples; mix them to 2 first: ffmpeg -i x.wav -ac 2 -c:a pcm_s16le x-16.wav"},
        {"4 channels of 12 bits", chunk("fmt ", fmt_body(4, 12, 8)), unknown,
         "4 channels of 12-bit samples; mix them to 2 first: ffmpeg -i x.wav -ac 2 -c:a pcm_s16le x-16.wav"},
        {"3 channels of 36 bits", chunk("fmt ", fmt_body(3, 36, 15)), unknown,
         "3 channels of 36-bit samples, which no common tool converts"},
        {"ambisonic B-format", chunk("fmt ", ambisonic), unknown,
         "an ambisonic B-format file (PCM in B-format channel order) is not read; convert it with: "
         "sox x.wav -b 16 -c 2 x-16.wav"},
        {"6 channels", chunk("fmt ", fmt_body(6, 16, 12)), unknown,
         "6 channels; mix them to 2 first: sox x.wav -b 16 -c 2 x-16.wav"},
        {"0 channels", chunk("fmt ", fmt_body(0, 16, 2)), unknown, "a format chunk of 0 channels"},
        {"3 channels", chunk("fmt ", fmt_body(3, 16, 6)), unknown,
         "3 channels; mix them to 2 first: sox x.wav -b 16 -c 2 x-16.wav"},
        {"block align 17", chunk("fmt ", fmt_body(2, 16, 17)), unknown,
         "a block align of 17 bytes: frames of more than 16 bytes are not read"},
        {"block align 8000 hex", chunk("fmt ", fmt_body(2, 16, 0x8000)), unknown,
         "a block align of 32768 bytes: frames of more than 16 bytes are not read"},
        // A block align of 0 means frames of their natural size, refused at
        // the format chunk when that is no size a frame can have.
        {"block align 0, frames of 18 bytes", chunk("fmt ", fmt_body(2, 72, 0)), unknown,
         "a block align of 0 bytes, and frames of 2 channels of 72 bits would be 18 bytes: frames of more "
         "than 16 bytes are not read"},
        {"block align 0, 0 bits", chunk("fmt ", fmt_body(1, 0, 0)), unknown,
         "a block align of 0 bytes and 0 bits per sample: the size of a frame is not known"},
        {"two format chunks, the second refused", fmt_chunk(1, 16) + chunk("fmt ", fmt_body(1, 16, 2, 2)),
         o + format16 + "Unknown audio format\n",
         "Microsoft ADPCM samples are not read; convert them with: sox x.wav -b 16 x-16.wav"},
        // WAVE_FORMAT_EXTENSIBLE of any subformat but PCM, or too short for it.
        {"extensible float", chunk("fmt ", ext), unknown,
         "32-bit floating-point samples are not read; convert them with: sox x.wav -b 16 x-16.wav"},
        {"extensible float, 6 channels", chunk("fmt ", fmt_extensible_body(6, 32, 32, 24, 3)), unknown,
         "32-bit floating-point samples are not read; convert them with: sox x.wav -b 16 -c 2 x-16.wav"},
        {"extensible PCM, 6 channels", chunk("fmt ", fmt_extensible_body(6, 16, 16, 12)), unknown,
         "6 channels; mix them to 2 first: sox x.wav -b 16 -c 2 x-16.wav"},
        {"extensible of an unknown GUID", chunk("fmt ", ext.substr(0, 39) + "X"), unknown,
         "an extensible format chunk of an unknown subformat (not PCM)"},
        {"extensible declared at 22 bytes", chunk("fmt ", ext.substr(0, 22)), unknown,
         "an extensible format chunk declared at 22 bytes, fewer than its 40"},
        {"extensible PCM declared at 22 bytes", chunk_declared("fmt ", 22, fmt_extensible_body(1, 16, 16, 2)),
         unknown, "an extensible format chunk declared at 22 bytes, fewer than its 40"},
    };
    // Each is fatal: the next input is not looked at.
    for (const auto& c : cases)
        check({c.name, {{"x.wav", riff(c.fmt + data)}, {"a.wav", tone}}, {"x.wav", "a.wav"}, c.out,
               1, c.made, x + c.why + stops});

    // Declared sizes below 16 are read as 16 bytes all the same.
    const std::string body = fmt_body(1, 16, 2);
    // The chunk holds all 16 bytes but declares fewer. If the walker went by the declared size, it
    // would look for the next chunk header inside the body and miss the data; the normal report
    // shows that it does not.
    for (std::uint32_t declared : {0u, 8u, 12u}) {
        check({"declared short",
               {{"x.wav", riff(chunk_declared("fmt ", declared, body) + data)}},
               {"x.wav"},
               o + format16 + report(300, 99),
               0,
               {{"x.bin", codes(quiet_values)}}});
    }
    // A format chunk cut anywhere within its 16 bytes is fatal; an
    // extensible one cut after the first 14 of its 40 is refused.
    const std::string pcm_ext = fmt_extensible_body(1, 16, 16, 2);
    // Stops at 39 because 40 bytes would be the complete extensible chunk. Each length builds a
    // file that ends right there, with no data chunk after it.
    for (std::size_t cut = 0; cut < 40; ++cut) {
        const std::string present = std::to_string(cut);
        // The plain chunk is complete at 16 bytes, so only the lengths 0 to 15 are cut short.
        if (cut < 16)
            check({"cut", {{"x.wav", riff(chunk_declared("fmt ", 16, body.substr(0, cut)))}},
                   {"x.wav"}, short_end, 1, {},
                   x + "format chunk cut short: " + present + " of 16 bytes present\n"});
        // The same cut can give two answers. At 13 bytes the extensible chunk is reported as "13
        // of 16 bytes present"; at 14 it counts as an extensible format that is refused, with "14
        // of 40 bytes present" and the other line on standard output.
        if (cut < 14)
            check({"extensible cut", {{"x.wav", riff(chunk_declared("fmt ", 40, pcm_ext.substr(0, cut)))}},
                   {"x.wav"}, short_end, 1, {},
                   x + "format chunk cut short: " + present + " of 16 bytes present\n"});
        else
            check({"extensible cut", {{"x.wav", riff(chunk_declared("fmt ", 40, pcm_ext.substr(0, cut)))}},
                   {"x.wav"}, unknown, 1, {},
                   x + "extensible format chunk cut short: " + present + " of 40 bytes present\n"});
    }

    // Bits per sample 0 reads bytes, as for 8 bits.
    check({"bits per sample 0",
           {{"x.wav", riff(chunk("fmt ", fmt_body(1, 0, 1)) + chunk("data", std::string("\x80\x00\xC0", 3)))}},
           {"x.wav"},
           o + "0 bit data, Channels = 1\n" + report(32768, 0),
           0,
           {{"x.bin", codes({0, -32768, 16384})}}});
}

// Opening the output for writing would destroy the input, so the two are compared as files and not
// by name: ./a.wav, a hard link and a symlink are all recognised. The refusal fails that input
// only, and the run goes on.
TEST_F(cli, output_that_is_the_input_is_refused)
{
    const std::string same = "  Output file is the input file\n";
    // Expected after the refusal where another input follows, which shows that the refusal is not
    // fatal.
    const std::string next = opening("a.wav", "a.bin") + tone_lines;
    // Written out here because the output line ends in the refusal, so opening() does not fit.
    const std::string named = "\nOpening input file: ";
    const cli_case cases[] = {
        {"a .bin input derives its own name",
         {{"kick.bin", tone}, {"a.wav", tone}},
         {"kick.bin", "a.wav"},
         named + "kick.bin OK.\nOpening output file:  kick.bin" + same + next,
         1,
         {{"a.bin", codes(tone_values)}},
         "kestrel: kick.bin: kick.bin is the input file\n"},
        {"-o names the input",
         {{"a.wav", tone}},
         {"-o", "a.wav", "a.wav"},
         named + "a.wav OK.\nOpening output file:  a.wav" + same,
         1,
         {},
         "kestrel: a.wav: a.wav is the input file\n"},
        {"-o names the input another way",
         {{"a.wav", tone}},
         {"-o", "./a.wav", "a.wav"},
         named + "a.wav OK.\nOpening output file:  ./a.wav" + same,
         1,
         {},
         "kestrel: a.wav: ./a.wav is the input file\n"},
    };
    // Must come before the links are made, since check() empties the folder.
    for (const auto& c : cases)
        check(c);

    // Through a hard link and a symlink: the input survives whole.
    put("a.wav", tone);
    // A hard link is the same file under a second name, with no path to resolve that would reveal
    // it. ASSERT is used because the runs below mean nothing if the link is not there.
    ASSERT_EQ(link((dir + "/a.wav").c_str(), (dir + "/hard.wav").c_str()), 0);
    // The target is relative and is resolved from the folder the link lies in, so it reaches a.wav
    // there.
    ASSERT_EQ(symlink("a.wav", (dir + "/soft.wav").c_str()), 0);
    // Each link is tried both as the output of a.wav and as the input with a.wav as the output.
    for (const char* other : {"hard.wav", "soft.wav"}) {
        run_result r = run({"-o", other, "a.wav"});
        EXPECT_EQ(r.out, banner + named + "a.wav OK.\nOpening output file:  " + other + same);
        EXPECT_EQ(r.status, 1);
        // The status alone would not show that the file had been truncated before the refusal, so
        // the bytes are compared after every run.
        EXPECT_EQ(get("a.wav"), tone);
        r = run({"-o", "a.wav", other});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(get("a.wav"), tone);
    }
}

// Standard output or standard error appended to an input: refused before
// anything is written, the input kept whole and no codes made; with
// standard error the input, not even the line is written.
TEST_F(cli, console_that_is_an_input_is_refused)
{
    // The tail shared by the standard output rows; each puts its own "kestrel: c.wav" in front.
    const std::string line = ": standard output is the input c.wav: the console record would be written into it\n";
    const struct {
        // c.wav is not always the first input. With a.wav before it nothing may be converted or
        // printed either, so all inputs have to be looked at before the banner, and a missing
        // nope.wav must not end that search.
        std::vector<std::string> args;
        bool on_stderr;  // standard error appended to c.wav, else standard output
        std::string err;
    } cases[] = {
        {{"-o", "q.bin", "c.wav"}, false, "kestrel: c.wav" + line},
        {{"-v", "-o", "q.bin", "a.wav", "c.wav"}, false, "kestrel: c.wav" + line},
        {{"-o", "q.bin", "c.wav"}, true, ""},
        {{"-o", "q.bin", "nope.wav", "c.wav"}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        put("a.wav", tone);
        put("c.wav", tone);
        // The conditional expressions pick which field of the launch settings to assign. O_APPEND
        // without O_TRUNC leaves c.wav whole when it is opened, so any change to it must come from
        // the program's own writing.
        launch into;
        (c.on_stderr ? into.stderr_file : into.stdout_file) = dir + "/c.wav";
        (c.on_stderr ? into.stderr_flags : into.stdout_flags) = O_WRONLY | O_APPEND;
        const run_result r = run_program(kestrel, "kestrel", c.args, into);
        EXPECT_EQ(r.status, 1);
        // Where standard error is c.wav itself this text is empty, and the comparison of the bytes
        // of c.wav below is what shows that nothing was written.
        EXPECT_EQ(r.err, c.err);
        // Not even the banner may appear, so the refusal has to come before the first output.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(get("c.wav"), tone);
        EXPECT_FALSE(std::filesystem::exists(dir + "/q.bin"));
    }
}

// An input refused before its first data chunk keeps what was there: an
// existing output (also one an earlier input of the run wrote) keeps every
// byte, and one made for it is removed again.
TEST_F(cli, refused_inputs_leave_outputs_alone)
{
    const std::string old = "codes of an earlier run";
    // A complete header of 12 bytes, so the file is refused for how it begins and not for being
    // too short.
    const std::string aiff = "FORM" + le32(4) + "AIFF";
    const std::string stops = "\n";  // nothing follows the input: the run ends with it
    // A valid file that ends after its format chunk. The format line is printed before the missing
    // data is noticed, and the output must still be left alone.
    const std::string no_data = riff(fmt_chunk(1, 16));
    // An output that is there already must not be truncated when it is opened, only once data is
    // about to be converted: all.bin still holds the codes of a.wav after two failed inputs. The
    // replacement warning counts only inputs of this run that wrote codes, so it names a.wav and
    // not none.wav, and old bytes from before the run cause no warning.
    const cli_case cases[] = {
        {"an existing output is kept",
         {{"kick.aiff", aiff}, {"kick.bin", old}},
         {"kick.aiff"},
         opening("kick.aiff", "kick.bin") + "Not a RIFF file\n",
         1,
         {},
         "kestrel: kick.aiff: not a RIFF WAVE file (it begins with \"FORM\"); convert it with: sox kick.aiff -b 16 "
         "kick-16.wav" + stops},
        {"a new output is removed",
         {{"bad.wav", aiff}},
         {"bad.wav"},
         opening("bad.wav", "bad.bin") + "Not a RIFF file\n",
         1,
         {},
         "kestrel: bad.wav: not a RIFF WAVE file (it begins with \"FORM\"); convert it with: sox bad.wav -b 16 "
         "bad-16.wav" + stops},
        {"-o keeps the codes of the last input that converted",
         {{"a.wav", tone}, {"short.wav", "RIFF"}, {"none.wav", no_data}},
         {"-o", "all.bin", "a.wav", "short.wav", "none.wav"},
         opening("a.wav", "all.bin") + tone_lines + opening("short.wav", "all.bin") +
             "Unexpected end of data\n" + opening("none.wav", "all.bin") + format16,
         1,
         {{"all.bin", codes(tone_values)}},
         "kestrel: short.wav: too short for a WAVE file: 4 of its 12 header bytes\n"
         "kestrel: none.wav: no data chunk\n"},
        {"-o replaced after a refused input",
         {{"a.wav", tone}, {"none.wav", no_data}, {"b.wav", quiet}},
         {"-o", "all.bin", "a.wav", "none.wav", "b.wav"},
         opening("a.wav", "all.bin") + tone_lines + opening("none.wav", "all.bin") + format16 +
             opening("b.wav", "all.bin") + quiet_lines,
         1,
         {{"all.bin", codes(quiet_values)}},
         "kestrel: none.wav: no data chunk\n"
         "kestrel: warning: all.bin: the codes of b.wav replace those of a.wav\n"},
        {"a refused input, then one that converts",
         {{"a.wav", tone}, {"a.bin", old}, {"none.wav", no_data}},
         {"-o", "a.bin", "none.wav", "a.wav"},
         opening("none.wav", "a.bin") + format16 + opening("a.wav", "a.bin") + tone_lines,
         1,
         {{"a.bin", codes(tone_values)}},
         "kestrel: none.wav: no data chunk\n"},
    };
    for (const auto& c : cases)
        check(c);

    // A device named as the output is opened, never removed.
    ASSERT_EQ(symlink("/dev/null", (dir + "/null.bin").c_str()), 0);
    put("bad.wav", aiff);
    // The refused input would have its new output removed; here the name is a symlink to a device
    // that existed before the run.
    run_result r = run({"-o", "null.bin", "bad.wav"});
    EXPECT_EQ(r.status, 1);
    // Reads the link itself, not what it points to. A removed link makes read_symlink() throw, and
    // a regular file in its place does too, so both fail the test.
    EXPECT_EQ(std::filesystem::read_symlink(dir + "/null.bin"), "/dev/null");
}

TEST_F(cli, help_and_version)
{
    // The scan for --help and --version comes before any other work, so neither the -v notice nor
    // an opening line is printed. It skips the values of options: after -o the word is a file
    // name, and after -p it is consumed, so in the last such row the later --help is the one that
    // counts.
    const cli_case cases[] = {
        {"--help", {}, {"--help"}, usage(), 0, {}},
        {"--version", {}, {"--version"}, "", 0, {}},
        {"the first wins, nothing else is printed", {}, {"-v", "--version", "--help"}, "", 0, {}},
        {"before any input is opened", {{"a.wav", tone}}, {"a.wav", "--help", "b.wav"}, usage(), 0, {}},
        {"as the value of -o it is a name",
         {{"a.wav", tone}},
         {"-o", "--help", "a.wav"},
         opening("a.wav", "--help") + tone_lines,
         0,
         {{"--help", codes(tone_values)}}},
        {"as the value of -p it is a number", {}, {"-p", "--version", "--help"}, usage(), 0, {}},
        {"anything longer is an unknown option", {}, {"--verbose"}, "Unknown option: --verbose\n", 0, {}},
    };
    for (const auto& c : cases)
        check(c);
}

// KESTREL_CPU picks the processor level a run converts with (the path
// tests run every level); a level the processor lacks, or no level at all,
// is refused before any input is opened.
TEST_F(cli, a_processor_level_can_be_forced)
{
    put("a.wav", tone);
    // In the order of the values best_cpu_level() returns, because the loop index is compared with
    // that result. A new level has to go in the matching place.
    const std::string all[] = {"portable", "sse41", "avx2"};
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(all[level]);
        // Assigned anew in each round, so just one setting is in force for the run that follows.
        how.env = {"KESTREL_CPU=" + all[level]};
        run_result r = run({"a.wav"});
        // Which branch runs depends on the machine: a processor whose best level is sse41 converts
        // with the first two and must refuse avx2.
        if (level <= static_cast<int>(best_cpu_level())) {
            EXPECT_EQ(r.out, banner + opening("a.wav", "a.bin") + tone_lines);
            EXPECT_EQ(r.status, 0);
        } else {
            // The banner alone: the refusal comes after it but before the first "Opening input
            // file" line.
            EXPECT_EQ(r.out, banner);
            EXPECT_EQ(r.err, "kestrel: KESTREL_CPU=" + all[level] + ": this processor does not have it\n");
            EXPECT_EQ(r.status, 1);
        }
    }
    how.env = {"KESTREL_CPU=avx512"};
    // The rounds above left a.bin behind. It is removed so that the folder check at the end shows
    // that the refused run made no output.
    std::remove((dir + "/a.bin").c_str());
    run_result r = run({"a.wav"});
    EXPECT_EQ(r.err, "kestrel: KESTREL_CPU=avx512: not a processor level (portable, sse41, avx2)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(files(), (files_map{{"a.wav", tone}}));
}

TEST_F(cli, write_errors_are_fatal)
{
    // Found at the last flush: after the report, and the run stops there.
    put("a.wav", tone);
    // Every write to /dev/full fails with "No space left on device". The codes of this short file
    // stay buffered until the end, so the report is already printed when the error appears. The
    // input is given twice because a run that went on would print a second opening.
    run_result r = run({"-o", "/dev/full", "a.wav", "a.wav"});
    EXPECT_EQ(r.out, banner + opening("a.wav", "/dev/full") + tone_lines +
                         "Unable to write output file\n");
    EXPECT_EQ(r.err, "kestrel: a.wav: cannot write /dev/full: No space left on device; the run stops "
                     "here and later inputs are not converted\n");
    EXPECT_EQ(r.status, 1);

    // Found in the middle of a long chunk: no report.
    put("long.wav", wav16(std::vector<int>(600000, 1000)));
    r = run({"-o", "/dev/full", "long.wav", "a.wav"});
    // The format line is there but no report, since the peak and headroom are printed only once a
    // data chunk is done.
    EXPECT_EQ(r.out, banner + opening("long.wav", "/dev/full") + format16 +
                         "Unable to write output file\n");
    EXPECT_EQ(r.err, "kestrel: long.wav: cannot write /dev/full: No space left on device; the run "
                     "stops here and later inputs are not converted\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(cli, inputs_and_outputs_that_cannot_be_opened)
{
    // On Linux a directory can be opened for reading and fails only when read, yet the run must
    // report it as an input that cannot be opened, before any output is made.
    std::filesystem::create_directory(dir + "/sub.wav");
    put("a.wav", tone);
    // Two failures in one run: the first input cannot be opened, and the second opens but its
    // output lies in a folder that does not exist. The program does not create that folder, and
    // neither failure is fatal.
    run_result r = run({"sub.wav", "-o", "missing/x.bin", "a.wav"});
    EXPECT_EQ(r.out, banner + "\nOpening input file: sub.wav  Unable to open file\n" +
                         "\nOpening input file: a.wav OK.\nOpening output file:  missing/x.bin"
                         "  Unable to open file\n");
    EXPECT_EQ(r.err, "kestrel: sub.wav: cannot open: Is a directory\n"
                     "kestrel: a.wav: cannot create missing/x.bin: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
    // sub.wav is still there, but files() does not list directories, so a.wav is the only entry
    // expected.
    EXPECT_EQ(files(), (files_map{{"a.wav", tone}}));

    if (geteuid() != 0) {  // root reads whatever the mode says
        put("locked.wav", tone);
        // Without any permission bits the open itself fails. The output must not be created first,
        // which the last check of this block covers.
        chmod((dir + "/locked.wav").c_str(), 0);
        r = run({"locked.wav"});
        EXPECT_EQ(r.out, banner + "\nOpening input file: locked.wav  Unable to open file\n");
        EXPECT_EQ(r.err, "kestrel: locked.wav: cannot open: Permission denied\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(std::filesystem::exists(dir + "/locked.bin"));
    }
}

// A FIFO gives what the file gives: nothing seeks.
TEST_F(cli, fifo_input_matches_file)
{
    // The LIST chunk is larger than the 64 KiB a Linux pipe holds by default and has an odd size,
    // so skipping it takes many reads and a pad byte. The data chunk has 400002 bytes, 100000
    // stereo frames and 2 bytes more, so its last frame runs into the header of the junk chunk. No
    // expected text is worked out for this; the two runs only have to agree.
    const std::string bytes = riff(fmt_chunk(2, 16) + chunk("LIST", std::string(300001, 'x')) +
                                   chunk("data", samples16(std::vector<int>(200001, -1234))) +
                                   chunk("junk", "abc"));
    put("a.wav", bytes);
    run_result from_file = run({"-v", "a.wav"});
    // Kept in memory because a.bin is removed before the second run, so a stale file cannot stand
    // in for its output.
    std::string from_file_out = get("a.bin");
    // Stops here on failure, since two runs that fail alike would agree and prove nothing.
    ASSERT_EQ(from_file.status, 0);
    // Frees the name for the FIFO. Using the same name keeps the opening lines of both runs
    // identical.
    std::filesystem::remove(dir + "/a.wav");
    std::filesystem::remove(dir + "/a.bin");

    // Opening a FIFO for writing waits until a reader opens it, and writing waits while the pipe
    // is full, so the bytes are fed from a thread while the program reads.
    std::thread feeder = feed_fifo(dir + "/a.wav", bytes);
    run_result from_fifo = run({"-v", "a.wav"});
    // Joined before the comparisons; a std::thread that is destroyed while still joinable ends the
    // whole test program.
    feeder.join();
    EXPECT_EQ(from_fifo.out, from_file.out);
    EXPECT_EQ(from_fifo.status, from_file.status);
    EXPECT_EQ(get("a.bin"), from_file_out);
}

}  // namespace
