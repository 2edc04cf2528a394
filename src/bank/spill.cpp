// Bytes kept in memory, then in an unnamed temporary file.
#include "bank/spill.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "bank/files.h"

namespace {

// What is held in memory before it goes to the file.
constexpr std::size_t spill_block = std::size_t{1} << 20;

// Where temporary files go: TMPDIR, else /tmp.
std::string temporary_folder()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

}  // namespace

spill_file::~spill_file()
{
    if (fd >= 0)
        close(fd);
}

void add_to_spill(spill& s, const void* bytes, std::size_t n)
{
    const auto* b = static_cast<const unsigned char*>(bytes);
    s.held.insert(s.held.end(), b, b + n);
    s.size += n;
    if (s.held.size() < spill_block || s.in_memory)
        return;
    if (!s.file) {
        s.file.reset(new spill_file);
        s.file->fd = unnamed_file(temporary_folder());
    }
    spill_file& f = *s.file;
    for (std::size_t done = 0; f.fd >= 0 && done < s.held.size();) {
        const ssize_t w = pwrite(f.fd, s.held.data() + done, s.held.size() - done, static_cast<off_t>(f.size + done));
        if (w <= 0) {
            // What was written stays unread: the file's size is its own.
            s.in_memory = true;
            return;
        }
        done += static_cast<std::size_t>(w);
    }
    if (f.fd < 0) {
        s.in_memory = true;
        return;
    }
    f.size += s.held.size();
    s.held.clear();
}

bool read_spill(const spill& s, std::uint64_t at, void* into, std::size_t n)
{
    auto* out = static_cast<unsigned char*>(into);
    const std::uint64_t in_file = s.file ? s.file->size : 0;
    if (at < in_file) {
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, in_file - at));
        errno = 0;
        if (!read_at(s.file->fd, reinterpret_cast<char*>(out), k, at)) {
            if (errno == 0)
                errno = EIO;
            return false;
        }
        out += k;
        at += k;
        n -= k;
    }
    if (n > 0)
        std::memcpy(out, s.held.data() + (at - in_file), n);
    return true;
}
