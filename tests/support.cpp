// The runner of the end-to-end tests and the expected bytes they compare with.
#include "support.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "reference.h"

// Starts the programs under test in a temporary folder and builds the text and bytes their results
// are compared with. A run makes its pipes, forks, lets the child arrange its descriptors,
// environment and limits and then replace itself with the program, while the parent reads the
// output to its end and collects the status. The expected codes and samples come from the
// reference model, and the console lines are assembled here. The fixture's folder path ties these
// together: input files, output files and the error file's name all derive from it.
const std::string banner = "KESTREL Version " KESTREL_VERSION "\nCopyright (c) 2026 the Kestrel developers\n\n";
const std::string notice = "Please send comments and bug reports to\nkestrel-bugs@example.org\n\n";

std::string codes(const std::vector<int>& values, bool u255, int peak)
{
    const u255_reference mu(peak);
    std::string s;
    for (int v : values)
        s += static_cast<char>(u255 ? mu.code(v) : reference_linear(v, peak));
    return s;
}

std::string wave16_header(std::uint32_t rate, std::uint32_t data_bytes, std::uint32_t riff_size)
{
    // The 36 counts what follows the RIFF size field before the samples: 4 for WAVE, 8 + 16 for
    // the format chunk and 8 for the data header. The byte rate is twice the rate because a mono
    // frame has 2 bytes.
    return "RIFF" + le32(riff_size ? riff_size : 36 + data_bytes) + "WAVEfmt " + le32(16) + le16(1) +
           le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data_bytes);
}

std::string expanded_samples(const std::string& codes, bool u255, std::int32_t peak)
{
    const reference_expansion t(u255, peak);
    std::string s;
    // Reading the codes as unsigned char keeps 0x80 and above as indexes 128 to 255; a plain char
    // could turn them negative.
    for (unsigned char c : codes)
        s += le16(static_cast<std::uint16_t>(t.sample[c]));
    return s;
}

std::string opening(const std::string& in, const std::string& out)
{
    return "\nOpening input file: " + in + " OK.\nOpening output file:  " + out + "  OK\n";
}

std::string report(long peak, int headroom, bool linear)
{
    char line[128];
    std::snprintf(line, sizeof line, "Peak audio value = %ld\nUnused audio headroom = %2d%%\n",
                  peak, headroom);
    return std::string(line) + (linear ? "Output format: Linear offset\n" : "");
}

std::string processing(const std::string& id, long size)
{
    return "Processing chunk... " + id + ", " + std::to_string(size) + " bytes\n";
}

long peak_of(const std::vector<int>& values)
{
    long peak = 0;
    for (int v : values)
        peak = std::max(peak, static_cast<long>(std::abs(v)));
    return peak;
}

int headroom_of(long peak)
{
    // Division truncates, so peak 16384 gives 50 and peak 32767 gives 0.
    return static_cast<int>((32768 - peak) * 100 / 32768);
}

std::thread feed_fifo(const std::string& path, const std::string& bytes)
{
    // The FIFO is made before the thread starts, so it exists by the time the caller launches a
    // reader.
    if (mkfifo(path.c_str(), 0600) != 0)
        ADD_FAILURE() << "mkfifo " << path;
    return std::thread([path, bytes] {
        // A program that never opens the FIFO must fail its test, not hang
        // it: the open waits for a reader five seconds at most.
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 500; ++tries) {
            // Opened without blocking, a FIFO with no reader fails with ENXIO; 500 tries 10 ms
            // apart make the five seconds. Another error ends the wait at once.
            fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0 && errno == ENXIO)
                usleep(10000);
            else if (fd < 0)
                break;
        }
        if (fd < 0) {
            ADD_FAILURE() << path << ": no reader opened the FIFO";
            unlink(path.c_str());  // a reader that comes late finds nothing to wait on
            return;
        }
        // Blocking is restored so that a full pipe makes the write wait for the reader instead of
        // failing.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        for (std::size_t at = 0; at < bytes.size();) {
            ssize_t n = write(fd, bytes.data() + at, std::min<std::size_t>(7777, bytes.size() - at));
            if (n <= 0)
                break;
            // A write may take fewer bytes than offered, so the position moves by what was really
            // written.
            at += static_cast<std::size_t>(n);
        }
        close(fd);
    });
}

void in_temp_dir::SetUp()
{
    // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/kestrel-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
}

void in_temp_dir::TearDown()
{
    std::error_code ec;
    // Owner rights come back first, so that a folder a test has made read-only can still be
    // emptied. The error code keeps either call from throwing on a file system error.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
}

void in_temp_dir::put(const std::string& name, const std::string& bytes)
{
    std::ofstream f(dir + "/" + name, std::ios::binary);
    f << bytes;
}

std::string in_temp_dir::get(const std::string& name)
{
    // A file that cannot be opened reads as an empty string; files() is the way to tell a missing
    // file from an empty one.
    std::ifstream f(dir + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::map<std::string, std::string> in_temp_dir::files()
{
    std::map<std::string, std::string> all;
    // is_regular_file follows links, hence the separate test that keeps symbolic links out.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink())
            all[e.path().filename().string()] = get(e.path().filename().string());
    return all;
}

run_result in_temp_dir::run(const std::vector<std::string>& args)
{
    // Both kestrel and how are members: a test sets them before the call, and they stay set for
    // its later runs.
    return run_program(kestrel, "kestrel", args, how);
}

run_result in_temp_dir::expand(const std::vector<std::string>& args, const launch& how_expand)
{
    return run_program(KESTREL_EXPAND_BIN, "kestrel-expand", args, how_expand);
}

// The emulator the programs run through, its words joined by |, or empty.
#if defined(KESTREL_EMULATOR)
const char* const emulator = KESTREL_EMULATOR;
#else
const char* const emulator = "";
#endif

bool emulated()
{
    return *emulator != '\0';
}

namespace {

// The words of the command that starts the program at path as name: the
// emulator's first, when the programs run through one (qemu-user, which
// takes -0 for argv[0]).
std::vector<std::string> command_words(const char* path, const char* name,
                                       const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    // An emulator of "emu|-x" gives the words emu, -x, -0, name, path and then the arguments.
    // Without one the list starts at name, and the path goes to execv separately.
    for (const char* p = emulator; *p;) {
        const char* end = std::strchr(p, '|');
        words.emplace_back(p, end ? end : p + std::strlen(p));
        p = end ? end + 1 : p + std::strlen(p);
    }
    if (!words.empty())
        words.insert(words.end(), {"-0", name, path});
    else
        words.emplace_back(name);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// In the child: its descriptors, folder, environment and limits as how
// says; standard output on out_fd unless a file is named, standard error
// on err_file unless a file is named.  Ends the child with 127 when any of it fails.
void set_up_child(const launch& how, int out_fd, int in_fd, const std::string& err_file,
                  const std::string& dir)
{
    if (in_fd >= 0 && (dup2(in_fd, 0) < 0 || close(in_fd) != 0))
        _exit(127);
    // This file is opened before the chdir below, so a relative name is resolved in the test's own
    // working folder; the stdout and stderr files are opened after it, in the temporary folder.
    if (!how.stdin_file.empty()) {
        int f = open(how.stdin_file.c_str(), O_RDONLY);
        if (f < 0 || dup2(f, 0) < 0 || lseek(0, how.stdin_offset, SEEK_SET) != how.stdin_offset)
            _exit(127);
        close(f);
    }
    // An ignored signal stays ignored across exec, so the program sees its write fail instead of
    // being killed. The default is set explicitly in case the test process itself ignores SIGPIPE.
    signal(SIGPIPE, how.broken_pipe ? SIG_IGN : SIG_DFL);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0)
        _exit(127);
    close(err);
    if (!how.stderr_file.empty()) {
        // No creation mode is passed, so the file must already exist. The error file opened above
        // is then left empty, which is why err comes back empty.
        err = open(how.stderr_file.c_str(), how.stderr_flags ? how.stderr_flags : O_WRONLY);
        if (err < 0 || dup2(err, 2) < 0)
            _exit(127);
        close(err);
    }
    if (!how.stdout_file.empty()) {
        int out = open(how.stdout_file.c_str(), how.stdout_flags ? how.stdout_flags : O_WRONLY);
        if (out < 0 || dup2(out, 1) < 0)
            _exit(127);
        close(out);
    } else {
        dup2(out_fd, 1);
    }
    close(out_fd);
    // Closing comes after the redirections: an open made later would take the lowest free number
    // and fill the gap again.
    for (int fd : how.closed)
        close(fd);
    // putenv keeps the pointer, not a copy; the strings in how live until exec replaces the
    // process.
    for (const auto& e : how.env)
        putenv(const_cast<char*>(e.c_str()));
    if (how.address_limit > 0) {
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(how.address_limit);
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(127);
    }
    if (how.open_files > 0) {
        struct rlimit files;
        files.rlim_cur = files.rlim_max = static_cast<rlim_t>(how.open_files);
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// In the parent: what the child printed on out_fd (-1: nothing is read)
// and into err_file, and how it ended.
run_result collect(pid_t pid, int out_fd, const std::string& err_file)
{
    std::string out;
    char buf[4096];
    ssize_t got;
    // The output is drained before waitpid, since a child that fills the pipe would block and
    // never exit. The loop ends when no process holds the write end any longer.
    while (out_fd >= 0 && (got = read(out_fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(got));
    if (out_fd >= 0)
        close(out_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream f(err_file, std::ios::binary);
    std::ostringstream err;
    err << f.rdbuf();
    std::remove(err_file.c_str());
    // A signal death is reported as 128 plus its number, so a segmentation fault, signal 11 on
    // Linux, gives 139.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err.str()};
}

}  // namespace

run_result in_temp_dir::run_program(const char* path, const char* name,
                                    const std::vector<std::string>& args, const launch& how)
{
    const std::string err_file = dir + ".stderr";  // beside the folder, not in it
    int fds[2];
    if (pipe(fds) != 0)
        return {"pipe failed", -1, ""};
    // With the read end gone before the fork, the program's first write to the pipe already fails;
    // -1 tells the child and collect that there is nothing to close or read.
    if (how.broken_pipe) {
        close(fds[0]);
        fds[0] = -1;
    }
    int in[2] = {-1, -1};
    if (how.pipe_stdin) {
        // Nobody reads yet, so the bytes must fit in the pipe or this write would block for good.
        // Closing the write end afterwards lets the program meet the end of its input.
        if (pipe(in) != 0 || write(in[1], how.stdin_bytes.data(), how.stdin_bytes.size()) !=
                                 static_cast<ssize_t>(how.stdin_bytes.size()))
            return {"stdin pipe failed", -1, ""};
        close(in[1]);
    }
    std::vector<std::string> words = command_words(path, name, args);
    std::vector<char*> argv;
    // These pointers reach into words, which must not change or go away before exec.
    for (auto& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (fds[0] >= 0)
            close(fds[0]);
        set_up_child(how, fds[1], in[0], err_file, dir);
        // The emulator is looked up on PATH. A program's own path is used as it stands, after the
        // chdir, so a relative one would be sought in the temporary folder.
        if (emulated())
            execvp(argv[0], argv.data());
        else
            execv(path, argv.data());
        // Reached only when exec fails; _exit leaves without flushing the stdio buffers copied
        // from the test process, which would print their text twice.
        _exit(127);
    }
    // The parent must drop its own write end, or the reading in collect would never come to an
    // end.
    close(fds[1]);
    if (in[0] >= 0)
        close(in[0]);
    return collect(pid, fds[0], err_file);
}
