// WAVE output: the header and its size fields.
#include "wave/writer.h"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/byte_order.h"

// Builds the 44-byte header in memory and later patches its two size fields in place.
// rewritable_at returns the current offset, so it has to be called before the header is written;
// rewrite_sizes takes that offset.
void wave_header(unsigned char* h, std::uint32_t rate, std::uint32_t data_bytes, int bits)
{
    const int bytes = bits == 8 ? 1 : 2;
    std::memcpy(h, "RIFF", 4);
    // The 36 is the header less the 8 bytes of id and size: 1000 data bytes give 1036. The unknown
    // size skips the sum, which would wrap to 35.
    store_le32(h + 4, data_bytes == unknown_wave_size ? unknown_wave_size : 36 + data_bytes);  // RIFF body
    std::memcpy(h + 8, "WAVEfmt ", 8);
    store_le32(h + 16, 16);        // format chunk size
    store_le16(h + 20, 1);         // PCM
    store_le16(h + 22, 1);         // mono
    store_le32(h + 24, rate);
    store_le32(h + 28, rate * static_cast<std::uint32_t>(bytes));  // bytes per second
    store_le16(h + 32, bytes);     // block align
    store_le16(h + 34, 8 * bytes); // bits per sample
    std::memcpy(h + 36, "data", 4);
    store_le32(h + 40, data_bytes);
}

off_t rewritable_at(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    int flags = fcntl(fd, F_GETFL);
    // On Linux, pwrite to an O_APPEND descriptor appends whatever its offset.
    if (flags == -1 || (flags & O_APPEND))
        return -1;
    return lseek(fd, 0, SEEK_CUR);
}

bool rewrite_sizes(int fd, off_t at, std::uint32_t data_bytes)
{
    unsigned char b[4];
    store_le32(b, 36 + data_bytes);
    // pwrite leaves the file position alone; a short write counts as failure.
    if (pwrite(fd, b, 4, at + 4) != 4)
        return false;
    store_le32(b, data_bytes);
    return pwrite(fd, b, 4, at + 40) == 4;
}
