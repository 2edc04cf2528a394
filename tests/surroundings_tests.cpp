// What lies around the conversion: outputs that are the input whatever the
// file type, closed standard descriptors, and a console that cannot be
// written.  Each run must end, lose nothing of the user's and say so when
// its console was lost.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

namespace {

const std::string same = "  Output file is the input file\n";
const std::string kick = std::string("\x80\xFF\x7F\x00\x12", 5);

// A run of either program, what it must say on standard error and its
// status.
struct program_case {
    const char* name;
    bool kestrel;
    std::vector<std::string> args;
    launch how;
    std::string err;
    int status;
};

class surroundings : public in_temp_dir {
protected:
    // A FIFO in the folder that already holds bytes and has a writer (this
    // test), so that a program opens it at once; a program that read its
    // own output from it would never see its end.
    int fifo_holding(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        int fd = open(path.c_str(), O_RDWR);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return fd;
    }
};

TEST_F(surroundings, an_output_that_is_the_input_is_refused_for_every_file_type)
{
    // A FIFO named as its own output: refused before anything is read, so
    // the run ends.
    int fd = fifo_holding("p.wav", tone);
    run_result r = run({"-o", "p.wav", "p.wav"});
    EXPECT_EQ(r.out, banner + "\nOpening input file: p.wav OK.\nOpening output file:  p.wav" + same);
    EXPECT_EQ(r.status, 1);
    close(fd);
    std::filesystem::remove(dir + "/p.wav");

    fd = fifo_holding("q.bin", kick);
    r = expand({"-o", "q.bin", "q.bin"});
    EXPECT_EQ(r.err, "kestrel-expand: q.bin: output file is the input file\n");
    EXPECT_EQ(r.status, 1);
    close(fd);
    EXPECT_TRUE(files().empty());

    // Without a writer: refused the same way, before it is opened, where
    // opening it would wait for ever.
    ASSERT_EQ(mkfifo((dir + "/alone.wav").c_str(), 0600), 0);
    r = run({"-o", "alone.wav", "alone.wav"});
    EXPECT_EQ(r.out, banner + "\nOpening input file: alone.wav OK.\nOpening output file:  alone.wav" + same);
    EXPECT_EQ(r.status, 1);
    r = expand({"-o", "alone.wav", "alone.wav"});
    EXPECT_EQ(r.err, "kestrel-expand: alone.wav: output file is the input file\n");
    EXPECT_EQ(r.status, 1);
    std::filesystem::remove(dir + "/alone.wav");

    // Devices: the same node, and another name for it.
    ASSERT_EQ(symlink("/dev/null", (dir + "/null.bin").c_str()), 0);
    for (const char* out : {"/dev/null", "null.bin"}) {
        SCOPED_TRACE(out);
        r = run({"-o", out, "/dev/null"});
        EXPECT_EQ(r.out, banner + "\nOpening input file: /dev/null OK.\nOpening output file:  " + out +
                             same);
        EXPECT_EQ(r.status, 1);
        r = expand({"-o", out, "/dev/null"});
        EXPECT_EQ(r.err, std::string("kestrel-expand: ") + out + ": output file is the input file\n");
        EXPECT_EQ(r.status, 1);
    }

    // kestrel-expand -o - with standard output on the input, read-write
    // or appending.
    put("k.bin", kick);
    for (int flags : {O_RDWR, O_WRONLY | O_APPEND}) {
        launch how;
        how.stdout_file = dir + "/k.bin";
        how.stdout_flags = flags;
        r = expand({"-o", "-", "k.bin"}, how);
        EXPECT_EQ(r.err, "kestrel-expand: standard output is the input file\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(files(), (std::map<std::string, std::string>{{"k.bin", kick}}));
    }
}

TEST_F(surroundings, closed_standard_descriptors_take_no_file_of_the_run)
{
    const std::string lost = "kestrel: error writing standard output: Bad file descriptor\n";
    put("a.wav", tone);
    put("k.bin", kick);
    const struct {
        const char* name;
        std::vector<int> closed;
        int status;
        std::string err;
    } cases[] = {
        {"<&- >&-", {0, 1}, 1, lost},
        {"<&- >&- 2>&-", {0, 1, 2}, 1, ""},
        {"2>&-", {2}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launch how;
        how.closed = c.closed;
        run_result r = run_program(KESTREL_BIN, "kestrel", {"-v", "a.wav"}, how);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(files(), (std::map<std::string, std::string>{
                               {"a.wav", tone}, {"a.bin", codes(tone_values)}, {"k.bin", kick}}));

        // kestrel-expand writes nothing to standard output here: a closed
        // one is no failure.
        r = expand({"k.bin"}, how);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(get("k.bin.wav"), wave16_header(8000, 10) + expanded_samples(kick));
        std::filesystem::remove(dir + "/k.bin.wav");
    }

    // Its data for a closed standard output is lost.
    launch how;
    how.closed = {1};
    run_result r = expand({"-o", "-", "k.bin"}, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrel-expand: error writing standard output: Bad file descriptor\n");
}

TEST_F(surroundings, a_console_that_cannot_be_written_fails_the_run)
{
    put("a.wav", tone);
    put("k.bin", kick);
    // Enough inputs that the record fills the console's buffer many times.
    std::vector<std::string> many(100, "a.wav");
    launch full;
    full.stdout_file = "/dev/full";
    launch broken;
    broken.broken_pipe = true;
    const std::string no_space = ": error writing standard output: No space left on device\n";
    const std::string pipe_gone = ": error writing standard output: Broken pipe\n";
    // Each input after the first replaces the codes before it, and says so.
    std::string replaced;
    for (int k = 1; k < 100; ++k)
        replaced += "kestrel: warning: a.bin: the codes of a.wav replace those of a.wav\n";
    const program_case cases[] = {
        {"kestrel a.wav > /dev/full", true, {"a.wav"}, full, "kestrel" + no_space, 1},
        {"a long record to /dev/full", true, many, full, replaced + "kestrel" + no_space, 1},
        {"the usage to /dev/full", true, {}, full, "kestrel" + no_space, 1},
        {"a broken pipe, SIGPIPE ignored", true, {"-v", "a.wav"}, broken, "kestrel" + pipe_gone, 1},
        {"kestrel-expand -o - to /dev/full", false, {"-o", "-", "k.bin"}, full,
         "kestrel-expand" + no_space, 1},
        {"kestrel-expand -o - to a broken pipe", false, {"-o", "-", "k.bin"}, broken,
         "kestrel-expand" + pipe_gone, 1},
        {"kestrel-expand -h to /dev/full", false, {"-h"}, full, "kestrel-expand" + no_space, 1},
        {"kestrel-expand -t to /dev/full", false, {"-t"}, full, "kestrel-expand" + no_space, 1},
        {"kestrel-expand to a file, standard output full", false, {"k.bin"}, full, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = c.kestrel ? run_program(KESTREL_BIN, "kestrel", c.args, c.how) : expand(c.args, c.how);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        // The conversion itself went on as always.
        if (c.kestrel && !c.args.empty()) {
            EXPECT_EQ(get("a.bin"), codes(tone_values));
        }
    }
    EXPECT_EQ(get("k.bin.wav"), wave16_header(8000, 10) + expanded_samples(kick));
}

}  // namespace

namespace {

using files_map = std::map<std::string, std::string>;

// A name made from the input's never replaces a file by itself: the
// original next to its code file survives kestrel-expand.
TEST_F(surroundings, a_derived_name_never_replaces_a_file)
{
    put("kick.wav", tone);
    ASSERT_EQ(run({"-o", "kick", "kick.wav"}).status, 0);
    const std::string codes_made = get("kick");
    const std::string expansion = wave16_header(8000, 12) + expanded_samples(codes_made);

    run_result r = expand({"kick"});
    EXPECT_EQ(r.err, "kestrel-expand: kick.wav: exists; give -f to replace it, or -o to name the output\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(get("kick.wav"), tone);

    // -f lets it, as -o always does.
    r = expand({"-f", "kick"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("kick.wav"), expansion);
    put("kick.wav", tone);
    EXPECT_EQ(expand({"-o", "kick.wav", "kick"}).status, 0);
    EXPECT_EQ(get("kick.wav"), expansion);
    EXPECT_EQ(expand({"-f", "-o", "x.wav", "kick"}).status, 2);
}

// An output that is also an input named later on the command line is
// refused before anything is written to it; the later input is then
// converted as usual.  Options' values are not inputs.
TEST_F(surroundings, an_output_that_is_a_later_input_is_refused)
{
    put("a.bin", kick);
    put("a.bin.wav", "an input of the user's");
    const std::string later = " is also an input later on the command line: writing it would destroy "
                              "that input\n";
    run_result r = expand({"-f", "a.bin", "a.bin.wav"});
    EXPECT_EQ(r.err, "kestrel-expand: a.bin: a.bin.wav" + later);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(get("a.bin.wav"), "an input of the user's");
    EXPECT_EQ(get("a.bin.wav.wav"),
              wave16_header(8000, 44) + expanded_samples("an input of the user's"));
    std::filesystem::remove(dir + "/a.bin.wav.wav");

    put("a.wav", tone);
    put("x.wav", tone);
    put("x.bin", tone);  // a WAVE file of the user's under a code file's name
    const std::string x_bin_out = "\nOpening input file: x.bin OK.\nOpening output file:  x.bin"
                                  "  Output file is the input file\n";
    r = run({"x.wav", "x.bin"});
    EXPECT_EQ(r.out, banner + "\nOpening input file: x.wav OK.\nOpening output file:  x.bin"
                              "  Unable to open file\n" + x_bin_out);
    EXPECT_EQ(r.err, "kestrel: x.wav: x.bin" + later + "kestrel: x.bin: x.bin is the input file\n");
    EXPECT_EQ(r.status, 1);
    r = run({"-o", "x.wav", "a.wav", "x.wav"});
    EXPECT_EQ(r.err, "kestrel: a.wav: x.wav" + later + "kestrel: x.wav: x.wav is the input file\n");
    EXPECT_EQ(files(), (files_map{{"a.bin", kick}, {"a.bin.wav", "an input of the user's"},
                                  {"a.wav", tone}, {"x.wav", tone}, {"x.bin", tone}}));

    // The value of -o names an output, not an input; the codes it gets
    // replace those a.wav put there, and a warning says so.
    r = run({"a.wav", "-o", "a.bin", "x.wav"});
    EXPECT_EQ(r.err, "kestrel: warning: a.bin: the codes of x.wav replace those of a.wav\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("a.bin"), codes(tone_values));
}

// `kestrel kick.wav > kick.bin`: the console would be written into the
// codes.  A device there, /dev/null above all, is no such file.
TEST_F(surroundings, standard_output_as_the_output_is_refused)
{
    put("kick.wav", tone);
    for (int flags : {O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND}) {
        std::filesystem::remove(dir + "/kick.bin");
        launch how;
        how.stdout_file = dir + "/kick.bin";
        how.stdout_flags = flags;
        run_result r = run_program(KESTREL_BIN, "kestrel", {"kick.wav"}, how);
        EXPECT_EQ(r.err, "kestrel: kick.wav: kick.bin is standard output too: the console record "
                         "would be written into it\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(get("kick.bin"), banner + "\nOpening input file: kick.wav OK.\n"
                                            "Opening output file:  kick.bin  Unable to open file\n");
    }
    launch to_null;
    to_null.stdout_file = "/dev/null";
    run_result r = run_program(KESTREL_BIN, "kestrel", {"-o", "/dev/null", "kick.wav"}, to_null);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A name that leads to a descriptor closed at start reaches the guard's
// /dev/null, not what the user meant: that input or output fails.
TEST_F(surroundings, a_closed_descriptor_named_later_fails)
{
    put("k.bin", kick);
    put("a.wav", tone);
    ASSERT_EQ(symlink("/dev/stdout", (dir + "/out.wav").c_str()), 0);
    launch in_closed, out_closed;
    in_closed.closed = {0};
    out_closed.closed = {1};
    const std::string was = " was closed when kestrel-expand started\n";
    const program_case cases[] = {
        {"kestrel-expand -o x.wav - <&-", false, {"-o", "x.wav", "-"}, in_closed,
         "kestrel-expand: standard input: standard input (descriptor 0)" + was, 1},
        {"kestrel-expand -o /dev/stdout k.bin >&-", false, {"-o", "/dev/stdout", "k.bin"}, out_closed,
         "kestrel-expand: /dev/stdout: standard output (descriptor 1)" + was, 1},
        {"through /dev/fd", false, {"-o", "/dev/fd/1", "k.bin"}, out_closed,
         "kestrel-expand: /dev/fd/1: standard output (descriptor 1)" + was, 1},
        {"through a symlink", false, {"-o", "out.wav", "k.bin"}, out_closed,
         "kestrel-expand: out.wav: standard output (descriptor 1)" + was, 1},
        {"kestrel /dev/stdin <&-", true, {"-o", "x.bin", "/dev/stdin"}, in_closed,
         "kestrel: /dev/stdin: standard input (descriptor 0) was closed when kestrel started\n", 1},
        {"kestrel -o /proc/self/fd/1 a.wav >&-", true, {"-o", "/proc/self/fd/1", "a.wav"}, out_closed,
         "kestrel: a.wav: standard output (descriptor 1) was closed when kestrel started\n"
         "kestrel: error writing standard output: Bad file descriptor\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = c.kestrel ? run_program(KESTREL_BIN, "kestrel", c.args, c.how) : expand(c.args, c.how);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(std::filesystem::exists(dir + "/x.wav"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/x.bin"));
    }
#if defined(KESTREL_BANK_BIN)
    // No bank is made of the guard's /dev/null either.
    run_result bank = run_program(KESTREL_BANK_BIN, "kestrel-bank", {"-o", "bank.c", "/dev/stdin"}, in_closed);
    EXPECT_EQ(bank.err, "kestrel-bank: /dev/stdin: standard input (descriptor 0) was closed when kestrel-bank "
                        "started; no bank is written\n");
    EXPECT_EQ(bank.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/bank.c"));
#endif
    // Without a closed descriptor, the same names are fine.
    EXPECT_EQ(expand({"-o", "/dev/stdout", "k.bin"}).status, 0);
}

// A regular standard input that a command before has read in part: the
// size is what is left of it.
TEST_F(surroundings, kestrel_expand_reads_standard_input_from_where_it_stands)
{
    std::string codes_in;
    for (int i = 0; i < 300; ++i)
        codes_in += static_cast<char>(i * 37);
    put("c.bin", codes_in);
    launch how;
    how.stdin_file = dir + "/c.bin";
    how.stdin_offset = 100;
    run_result r = expand({"-o", "-", "-"}, how);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, wave16_header(8000, 400) + expanded_samples(codes_in.substr(100)));
}

// Every read and write error says why.
TEST_F(surroundings, read_and_write_errors_name_their_reason)
{
    // Reading /proc/self/mem at its start fails with EIO.
    run_result r = run({"-o", "x.bin", "/proc/self/mem"});
    EXPECT_EQ(r.out, banner + opening("/proc/self/mem", "x.bin") + "Unexpected end of data\n");
    EXPECT_EQ(r.err, "kestrel: /proc/self/mem: cannot read: Input/output error\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(files().empty());
    r = expand({"-o", "x.wav", "/proc/self/mem"});
    EXPECT_EQ(r.err, "kestrel-expand: /proc/self/mem: Input/output error\n");
    EXPECT_EQ(r.status, 1);
}

// Under a small address-space limit every run ends with a status and a
// message of its own, never an abort: at each limit from where the
// programs cannot even be loaded (the loader's status 127, or the kernel's
// signal before the program runs, when nothing is printed) to where they
// run whole.
TEST_F(surroundings, out_of_memory_ends_with_a_message)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
    if (emulated())
        GTEST_SKIP() << "under an emulator the limit holds the emulator, not the program";
    put("a.wav", tone);
    put("k.bin", kick);
    bool kestrel_ran = false, kestrel_ran_out = false, expand_ran = false;
    for (long mib = 1; mib <= 32; ++mib) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        launch how;
        how.address_limit = mib << 20;
        for (bool kestrel : {true, false}) {
            run_result r = kestrel ? run_program(KESTREL_BIN, "kestrel", {"-o", "x.bin", "a.wav"}, how)
                                   : expand({"-f", "k.bin"}, how);
            const bool never_ran = r.status == 127 || (r.status > 128 && r.out.empty() && r.err.empty());
            EXPECT_TRUE(r.status == 0 || r.status == 1 || never_ran) << r.status << " " << r.err;
            if (r.status == 1 && kestrel) {
                EXPECT_EQ(r.err, "kestrel: out of memory\n");
                EXPECT_EQ(r.out, banner + "Memory allocation error\n");
                kestrel_ran_out = true;
            } else if (r.status == 1) {
                EXPECT_EQ(r.err, "kestrel-expand: out of memory\n");
            }
            (kestrel ? kestrel_ran : expand_ran) |= r.status == 0;
        }
    }
    EXPECT_TRUE(kestrel_ran);
    EXPECT_TRUE(kestrel_ran_out);
    EXPECT_TRUE(expand_ran);
}

}  // namespace

namespace {

// The file standard error goes to is no output either: the failure lines
// would be written over the codes.  kestrel-expand -t to a name for a
// closed standard output fails as its expansions do.
TEST_F(surroundings, standard_error_as_the_output_and_tables_to_closed_descriptors)
{
    put("a.wav", tone);
    const std::string err_name = "../" + dir.substr(dir.rfind('/') + 1) + ".stderr";  // run_program's
    run_result r = run({"-o", err_name, "a.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrel: a.wav: " + err_name +
                         " is standard error too: the lines of failed inputs would be written into it\n");
    if (!emulated()) {
        launch closed;
        closed.closed = {1};
        r = expand({"-t", "-o", "/dev/stdout"}, closed);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kestrel-expand: /dev/stdout: standard output (descriptor 1) was closed when "
                         "kestrel-expand started\n");
    }
}

// Codes that a later input writes over an earlier one's say so, whatever
// names lead to the file, and so does the same input again: with -l
// between, its codes are others.
TEST_F(surroundings, replaced_codes_are_warned_of_by_the_file)
{
    put("kick.wav", tone);
    put("kick.WAV", wav16({5, 6}));
    put("a.wav", wav16({7}));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"kick.wav", "kick.WAV"}, "kestrel: warning: kick.bin: the codes of kick.WAV replace those of kick.wav\n"},
        {{"-o", "all.bin", "a.wav", "-o", "./all.bin", "kick.wav"},
         "kestrel: warning: ./all.bin: the codes of kick.wav replace those of a.wav\n"},
        {{"-o", "all.bin", "a.wav", "-o", "link.bin", "kick.wav"},
         "kestrel: warning: link.bin: the codes of kick.wav replace those of a.wav\n"},
        {{"a.wav", "a.wav"}, "kestrel: warning: a.bin: the codes of a.wav replace those of a.wav\n"},
        {{"-o", "two.bin", "kick.wav", "-l", "kick.wav"},
         "kestrel: warning: two.bin: the codes of kick.wav replace those of kick.wav\n"},
    };
    std::filesystem::create_symlink("all.bin", dir + "/link.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
