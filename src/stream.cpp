#include "stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void attach_reader(reader& r, std::FILE* file, unsigned char* buf, std::size_t cap)
{
    r = reader{};
    r.file = file;
    r.buf = buf;
    r.cap = cap;
}

bool open_reader(reader& r, const char* name, unsigned char* buf, std::size_t cap)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return false;
    // Our own buffer does the buffering; block reads go straight to it.
    std::setvbuf(f, nullptr, _IONBF, 0);
    attach_reader(r, f, buf, cap);
    return true;
}

void close_reader(reader& r)
{
    if (r.file)
        std::fclose(r.file);
    r.file = nullptr;
}

// Reads from the stream into the free tail of the buffer, once.
static void refill(reader& r)
{
    if (r.drained)
        return;
    const std::size_t asked = r.cap - r.end;
    std::size_t got = std::fread(r.buf + r.end, 1, asked, r.file);
    r.end += got;
    r.offset += got;
    // fread comes back short only at the end of the stream or on a read
    // error: both end the input, without another read to find it out.
    if (got < asked) {
        r.drained = true;
        if (std::ferror(r.file))
            r.reason = errno;
    }
}

// Empties the buffer so that the next read lands at the page offset of its
// place in the stream.
static void restart(reader& r)
{
    r.pos = r.end = static_cast<std::size_t>(r.offset % stream_page);
}

std::size_t fill(reader& r, std::size_t want)
{
    while (r.end - r.pos < want && !r.drained) {
        if (r.pos == r.end) {
            restart(r);
        } else if (r.cap - r.pos < want || r.end == r.cap) {
            // Keep the bytes left at their own page offset.
            std::size_t left = r.end - r.pos;
            std::size_t at = static_cast<std::size_t>((r.offset - left) % stream_page);
            std::memmove(r.buf + at, r.buf + r.pos, left);
            r.pos = at;
            r.end = at + left;
        }
        refill(r);
    }
    return r.end - r.pos;
}

// Takes up to n bytes from the stream, handing each buffered run to take;
// sets eof when the stream ends first.
template <typename Take>
static std::uint64_t consume(reader& r, std::uint64_t n, Take take)
{
    std::uint64_t done = 0;
    while (done < n) {
        if (r.pos == r.end) {
            restart(r);
            refill(r);
            if (r.pos == r.end)
                break;
        }
        std::uint64_t k = r.end - r.pos;
        if (k > n - done)
            k = n - done;
        take(r.buf + r.pos, static_cast<std::size_t>(k), done);
        r.pos += static_cast<std::size_t>(k);
        done += k;
    }
    if (done < n)
        r.eof = true;
    return done;
}

std::size_t read_bytes(reader& r, void* dst, std::size_t n)
{
    unsigned char* out = static_cast<unsigned char*>(dst);
    return static_cast<std::size_t>(consume(r, n, [&](const unsigned char* p, std::size_t k, std::uint64_t at) {
        std::memcpy(out + at, p, k);
    }));
}

std::uint64_t skip_bytes(reader& r, std::uint64_t n)
{
    return consume(r, n, [](const unsigned char*, std::size_t, std::uint64_t) {});
}

void attach_writer(writer& w, std::FILE* file, unsigned char* buf, std::size_t cap)
{
    w = writer{};
    w.file = file;
    w.buf = buf;
    w.cap = cap;
}

bool open_writer(writer& w, const char* name, unsigned char* buf, std::size_t cap)
{
    std::FILE* f = std::fopen(name, "wb");
    if (!f)
        return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    attach_writer(w, f, buf, cap);
    return true;
}

// Writes the first n buffered bytes and moves the rest to the front.
static bool write_out(writer& w, std::size_t n)
{
    if (w.error)
        return false;
    if (n > 0 && std::fwrite(w.buf, 1, n, w.file) != n) {
        w.error = true;
        w.reason = errno;
    }
    std::memmove(w.buf, w.buf + n, w.len - n);
    w.len -= n;
    return !w.error;
}

bool flush_writer(writer& w)
{
    return write_out(w, w.len);
}

unsigned char* room(writer& w, std::size_t want)
{
    // Whole pages only, so that every write starts on a page of the file
    // as it starts on a page of the buffer.
    if (w.cap - w.len < want && !write_out(w, w.len - w.len % stream_page))
        return nullptr;
    if (w.error)
        return nullptr;
    return w.buf + w.len;
}

bool write_bytes(writer& w, const void* src, std::size_t n)
{
    const unsigned char* in = static_cast<const unsigned char*>(src);
    while (n > 0) {
        unsigned char* dst = room(w, 1);
        if (!dst)
            return false;
        std::size_t take = w.cap - w.len;
        if (take > n)
            take = n;
        std::memcpy(dst, in, take);
        w.len += take;
        in += take;
        n -= take;
    }
    return !w.error;
}

bool close_writer(writer& w)
{
    if (!w.file)
        return !w.error;
    flush_writer(w);
    if (std::fclose(w.file) != 0 && !w.error) {
        w.error = true;
        w.reason = errno;
    }
    w.file = nullptr;
    return !w.error;
}

namespace {

bool same_inode(const struct stat& a, const struct stat& b)
{
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    // Two nodes of one block device (a loop device under two names) hold
    // the same bytes.
    return S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev;
}

// errno of the first failure of standard output, 0 while it has none.
int stdout_reason = 0;
// Descriptor 1 was closed when the program started.
bool stdout_closed = false;

}  // namespace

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
        if (fd == 1)
            stdout_closed = true;  // nothing printed can reach a console
    }
}

void stdout_failed(int reason)
{
    if (stdout_reason == 0)
        stdout_reason = reason ? reason : EIO;
}

bool finish_stdout(const char* program, bool wrote)
{
    if (wrote && stdout_closed)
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
