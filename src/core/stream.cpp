// Buffered input and output: page-aligned block reads and writes, outputs
// kept until their first byte.
#include "core/stream.h"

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

void start_where_it_stands(reader& r)
{
    // Asking where a file stands moves nothing; a pipe answers -1.
    const off_t at = lseek(fileno(r.file), 0, SEEK_CUR);
    r.start = at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

#if defined(KESTREL_FUZZ_STREAMS)
std::FILE* (*fuzz_reader_for)(const char* name) = nullptr;
#endif

bool open_reader(reader& r, const char* name, unsigned char* buf, std::size_t cap)
{
#if defined(KESTREL_FUZZ_STREAMS)
    if (std::FILE* given = fuzz_reader_for ? fuzz_reader_for(name) : nullptr) {
        attach_reader(r, given, buf, cap);
        return true;
    }
#endif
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

std::int64_t bytes_left(const reader& r)
{
    struct stat st;
    if (!r.file || fstat(fileno(r.file), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const auto at = static_cast<std::int64_t>(r.start + r.offset - (r.end - r.pos));
    return st.st_size > at ? st.st_size - at : 0;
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

// Writes to a descriptor just opened for name; false, with its errno and
// the descriptor closed, when no stream can be made of it.
static bool attach_descriptor(writer& w, int fd, const char* name, unsigned char* buf,
                              std::size_t cap)
{
    if (fd < 0)
        return false;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    attach_writer(w, f, buf, cap);
    w.name = name;
    return true;
}

bool open_writer_new(writer& w, const char* name, unsigned char* buf, std::size_t cap)
{
    return attach_descriptor(w, open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666), name,
                             buf, cap);
}

bool open_writer_kept(writer& w, const char* name, bool exists, unsigned char* buf, std::size_t cap,
                      bool& created)
{
    // A file made here is made with O_EXCL, so that it is known to be ours.
    int fd = exists ? open(name, O_WRONLY | O_CLOEXEC) : -1;
    created = false;
    if (fd < 0 && (!exists || errno == ENOENT)) {
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) {
            // Made since the stat, or a symlink to nothing, whose target is
            // made as "wb" would make it.
            fd = open(name, O_WRONLY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
                created = fd >= 0;
            }
        }
    }
    if (!attach_descriptor(w, fd, name, buf, cap))
        return false;
    w.created = created;
    w.taken = false;
    struct stat st;
    w.truncate_pending = !created && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return true;
}

bool take_writer(writer& w)
{
    w.taken = true;
    if (w.truncate_pending) {
        w.truncate_pending = false;
        if (ftruncate(fileno(w.file), 0) != 0 && !w.error) {
            w.error = true;
            w.reason = errno;
        }
    }
    return !w.error;
}

void drop_writer(writer& w)
{
    if (w.created && w.file) {
        // Remove the file by the name it was made under, only while that
        // name still leads to it.
        if (char* real = realpath(w.name, nullptr)) {
            struct stat a, b;
            if (fstat(fileno(w.file), &a) == 0 && stat(real, &b) == 0 && a.st_dev == b.st_dev &&
                a.st_ino == b.st_ino)
                unlink(real);
            std::free(real);
        }
    }
    std::fclose(w.file);
    w.file = nullptr;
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
