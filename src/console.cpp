#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <unistd.h>

bool same_inode(const struct stat& a, const struct stat& b)
{
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    // Two nodes of one block device (a loop device under two names) hold
    // the same bytes.
    return S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev;
}

bool is_standard_output(const struct stat& file)
{
    static struct stat out;
    static const bool open = fstat(1, &out) == 0;
    return open && same_inode(file, out);
}

namespace {

// errno of the first failure of standard output, 0 while it has none.
int stdout_reason = 0;
// Which of descriptors 0-2 were closed when the program started.
bool closed_at_start[3] = {false, false, false};

// The descriptor among 0-2 that a path names by its text: /dev/stdin and
// its kin, /dev/fd/N and /proc/self/fd/N (or this process's own number);
// -1 for any other path.
int descriptor_in(const std::string& path)
{
    if (path == "/dev/stdin")
        return 0;
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& dir : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                   std::string("/proc/thread-self/fd/"), own})
        if (path.size() == dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 &&
            path.back() >= '0' && path.back() <= '2')
            return path.back() - '0';
    return -1;
}

const char* out_of_memory_console = nullptr;
const char* out_of_memory_line = nullptr;

// Called by operator new when it cannot allocate: no exception is thrown
// (its own allocation may fail too), the run ends here.
void out_of_memory()
{
    if (out_of_memory_console) {
        std::fputs(out_of_memory_console, stdout);
        std::fflush(stdout);
    }
    if (ssize_t ignored = write(2, out_of_memory_line, std::strlen(out_of_memory_line)))
        (void)ignored;
    _exit(1);
}

}  // namespace

void note_input(input_files& inputs, const char* name, int at)
{
    struct stat st;
    if (stat(name, &st) == 0)
        inputs.last[{st.st_dev, st.st_ino}] = at;
}

bool named_later(const input_files& inputs, const struct stat& file, int at)
{
    auto it = inputs.last.find({file.st_dev, file.st_ino});
    return it != inputs.last.end() && it->second > at;
}

bool named_later(const input_files& inputs, const char* name, int at)
{
    struct stat st;
    return !inputs.last.empty() && stat(name, &st) == 0 && named_later(inputs, st, at);
}

bool was_closed(int fd)
{
    return fd >= 0 && fd <= 2 && closed_at_start[fd];
}

std::string closed_at_start_text(int fd, const char* program)
{
    static const char* const names[] = {"standard input", "standard output", "standard error"};
    return std::string(names[fd]) + " (descriptor " + std::to_string(fd) + ") was closed when " +
           program + " started";
}

int closed_descriptor_named(const char* name)
{
    if (!closed_at_start[0] && !closed_at_start[1] && !closed_at_start[2])
        return -1;
    // Follow the symlinks one by one: the last of them leads to the
    // guard's /dev/null, which any other name may reach as well.
    std::string path = name;
    for (int step = 0; step < 40; ++step) {
        const int fd = descriptor_in(path);
        if (fd >= 0)
            return closed_at_start[fd] ? fd : -1;
        char target[4096];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return -1;
        target[n] = '\0';
        if (target[0] == '/') {
            path = target;
        } else {
            const std::string::size_type slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
    }
    return -1;
}

void exit_when_out_of_memory(const char* console, const char* line)
{
    out_of_memory_console = console;
    out_of_memory_line = line;
    std::set_new_handler(out_of_memory);
}

bool same_file(int fd, const char* name)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(name, &b) == 0 && same_inode(a, b);
}

bool same_open_file(int fd, int other)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && same_inode(a, b);
}

void guard_standard_descriptors(const char* program)
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lower descriptors are open, so open takes this one.
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got != fd) {
            // Without /dev/null a file of the run would take the
            // descriptor: stop before opening any.
            if (got >= 0)
                close(got);
            std::fprintf(stderr, "%s: cannot open /dev/null\n", program);
            std::exit(1);
        }
        closed_at_start[fd] = true;  // for fd 1: nothing printed can reach a console
    }
}

void stdout_failed(int reason)
{
    if (stdout_reason == 0)
        stdout_reason = reason ? reason : EIO;
}

bool finish_stdout(const char* program, bool wrote)
{
    if (wrote && closed_at_start[1])
        stdout_failed(EBADF);
    errno = 0;
    if (std::fflush(stdout) != 0)
        stdout_failed(errno);
    // A write that failed earlier in the run has left its mark; its errno
    // is gone, so it is reported as an I/O error.
    if (std::ferror(stdout))
        stdout_failed(EIO);
    if (stdout_reason == 0)
        return true;
    std::fprintf(stderr, "%s: error writing standard output: %s\n", program,
                 std::strerror(stdout_reason));
    return false;
}

bool open_input(reader& r, const char* name, unsigned char* buf, std::size_t cap, struct stat& st,
                int& error)
{
    if (!open_reader(r, name, buf, cap)) {
        error = errno;
        return false;
    }
    if (fstat(fileno(r.file), &st) != 0)
        st = {};
    if (S_ISDIR(st.st_mode)) {
        close_reader(r);
        error = EISDIR;
        return false;
    }
    return true;
}

output_check check_output(const struct stat& in_st, const char* name, const input_files& inputs,
                          int at, bool console)
{
    output_check c;
    struct stat out_st;
    c.exists = stat(name, &out_st) == 0;
    c.closed_fd = closed_descriptor_named(name);
    if (c.exists && in_st.st_ino != 0 && same_inode(in_st, out_st))
        c.refusal = output_refusal::is_input;
    else if (c.exists && named_later(inputs, out_st, at))
        c.refusal = output_refusal::later_input;
    else if (c.closed_fd >= 0)
        c.refusal = output_refusal::closed_descriptor;
    else if (console && c.exists && !S_ISCHR(out_st.st_mode) && is_standard_output(out_st))
        c.refusal = output_refusal::is_standard_output;
    return c;
}
