// Descriptors 0-2: the guard, names of closed ones, standard output's fate
// and the out-of-memory handler.
#include "core/descriptors.h"

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/diagnostics.h"
#include "core/links.h"

namespace {

// errno of the first failure of standard output, 0 while it has none.
int stdout_reason = 0;
// Which of descriptors 0-2 were closed when the program started.
bool closed_at_start[3] = {false, false, false};
// Whether a run out of memory prints the console record's line.
bool memory_console = false;

// Whether text is a descriptor's number: digits only, one at least.
bool all_digits(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// What a run that ends early must remove first.
void (*memory_cleanup)() = nullptr;

// Called by operator new when it cannot allocate: no exception is thrown
// (its own allocation may fail too), the run ends here.
void out_of_memory()
{
    exit_out_of_memory();
}

}  // namespace

int descriptor_named(const std::string& path)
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
        if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
            all_digits(path.substr(dir.size())))
            return std::stoi(path.substr(dir.size()));
    return -1;
}

void exit_out_of_memory()
{
    // One thread says it and ends the run; another that runs out at the
    // same time waits for that end, so that the line is said once.
    static std::atomic_flag saying = ATOMIC_FLAG_INIT;
    if (saying.test_and_set())
        for (;;)
            pause();
    if (memory_cleanup)
        memory_cleanup();
    print_out_of_memory(memory_console);
    _exit(1);
}

bool was_closed(int fd)
{
    return fd >= 0 && fd <= 2 && closed_at_start[fd];
}

int closed_descriptor_named(const char* name)
{
    if (!closed_at_start[0] && !closed_at_start[1] && !closed_at_start[2])
        return -1;
    // Follow the symlinks one by one: the last of them leads to the
    // guard's /dev/null, which any other name may reach as well.
    int fd = -1;
    follow_links(name, [&](const std::string& path) { return (fd = descriptor_named(path)) >= 0; });
    return fd >= 0 && fd <= 2 && closed_at_start[fd] ? fd : -1;
}

std::string closed_reason(const char* name)
{
    const int fd = closed_descriptor_named(name);
    return fd >= 0 ? reason::descriptor_was_closed(fd) : std::string();
}

void exit_when_out_of_memory(bool console, void (*cleanup)())
{
    memory_console = console;
    memory_cleanup = cleanup;
    std::set_new_handler(out_of_memory);
}

void guard_standard_descriptors()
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
            print_error(text::no_dev_null());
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

bool finish_stdout(bool wrote)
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
    print_error(text::stdout_failed(stdout_reason));
    return false;
}
