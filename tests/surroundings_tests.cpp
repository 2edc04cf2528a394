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

const std::vector<int> tone_values = {0, 1000, -1000, 16384, -32768, 32767};
const std::string tone = wav16(tone_values);
const std::string same = "  Output file is the input file\n";
const std::string kick = std::string("\x80\xFF\x7F\x00\x12", 5);

class surroundings : public in_temp_dir {
protected:
    run_result expand(const std::vector<std::string>& args, const launch& how = {})
    {
        return run_program(KESTREL_EXPAND_BIN, "kestrel-expand", args, how);
    }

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
    const struct {
        const char* name;
        bool kestrel;
        std::vector<std::string> args;
        launch how;
        std::string err;
        int status;
    } cases[] = {
        {"kestrel a.wav > /dev/full", true, {"a.wav"}, full, "kestrel" + no_space, 1},
        {"a long record to /dev/full", true, many, full, "kestrel" + no_space, 1},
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
