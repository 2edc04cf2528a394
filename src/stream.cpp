#include "stream.h"

#include <cstring>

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
    std::size_t got = std::fread(r.buf + r.end, 1, r.cap - r.end, r.file);
    r.end += got;
    if (got == 0)
        r.drained = true;  // end of stream or a read error: both end the input
}

std::size_t fill(reader& r, std::size_t want)
{
    while (r.end - r.pos < want && !r.drained) {
        if (r.cap - r.pos < want || r.end == r.cap) {
            std::memmove(r.buf, r.buf + r.pos, r.end - r.pos);
            r.end -= r.pos;
            r.pos = 0;
        }
        refill(r);
    }
    return r.end - r.pos;
}

std::size_t read_bytes(reader& r, void* dst, std::size_t n)
{
    unsigned char* out = static_cast<unsigned char*>(dst);
    std::size_t done = 0;
    while (done < n) {
        if (r.pos == r.end) {
            r.pos = r.end = 0;
            refill(r);
            if (r.pos == r.end)
                break;
        }
        std::size_t take = r.end - r.pos;
        if (take > n - done)
            take = n - done;
        std::memcpy(out + done, r.buf + r.pos, take);
        r.pos += take;
        done += take;
    }
    if (done < n)
        r.eof = true;
    return done;
}

std::uint64_t skip_bytes(reader& r, std::uint64_t n)
{
    std::uint64_t done = 0;
    while (done < n) {
        if (r.pos == r.end) {
            r.pos = r.end = 0;
            refill(r);
            if (r.pos == r.end)
                break;
        }
        std::uint64_t take = r.end - r.pos;
        if (take > n - done)
            take = n - done;
        r.pos += static_cast<std::size_t>(take);
        done += take;
    }
    if (done < n)
        r.eof = true;
    return done;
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

bool flush_writer(writer& w)
{
    if (w.error)
        return false;
    if (w.len > 0 && std::fwrite(w.buf, 1, w.len, w.file) != w.len)
        w.error = true;
    w.len = 0;
    return !w.error;
}

unsigned char* room(writer& w, std::size_t want)
{
    if (w.cap - w.len < want && !flush_writer(w))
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
    if (std::fclose(w.file) != 0)
        w.error = true;
    w.file = nullptr;
    return !w.error;
}
