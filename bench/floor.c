/* The I/O floor of a conversion: what kestrel's job costs without the
 * conversion.  For each input it reads the whole file with 256 KiB read()
 * calls and writes one byte for every `per` bytes read (per frame, or per
 * group of frames) to its output, created or truncated as kestrel does, in
 * 256 KiB writes from a buffer in memory.
 *
 *   floor per input output [input output ...]
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define BLOCK (256 * 1024)

static unsigned char in_buf[BLOCK] __attribute__((aligned(4096)));
static unsigned char out_buf[BLOCK] __attribute__((aligned(4096)));

static int write_all(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0)
            return 0;
        p += w;
        n -= (size_t)w;
    }
    return 1;
}

static int one_file(const char* in_name, const char* out_name, unsigned long long per)
{
    int in = open(in_name, O_RDONLY);
    int out = open(out_name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0) {
        perror(in < 0 ? in_name : out_name);
        return 0;
    }
    unsigned long long read_total = 0, owed_total = 0;
    size_t len = 0;
    ssize_t got;
    while ((got = read(in, in_buf, BLOCK)) > 0) {
        read_total += (unsigned long long)got;
        unsigned long long owed = read_total / per - owed_total;
        owed_total += owed;
        while (owed > 0) {
            size_t take = BLOCK - len < owed ? BLOCK - len : (size_t)owed;
            len += take;
            owed -= take;
            if (len == BLOCK) {
                if (!write_all(out, out_buf, len))
                    return 0;
                len = 0;
            }
        }
    }
    int ok = got == 0 && write_all(out, out_buf, len);
    ok = close(out) == 0 && ok;
    close(in);
    return ok;
}

int main(int argc, char** argv)
{
    unsigned long long per = argc > 1 ? strtoull(argv[1], NULL, 10) : 0;
    if (argc < 4 || argc % 2 != 0 || per == 0) {
        fprintf(stderr, "usage: floor per input output [input output ...]\n");
        return 2;
    }
    /* Real memory behind the output, as a converter's would be. */
    memset(out_buf, 0x80, sizeof out_buf);
    for (int i = 2; i + 1 < argc; i += 2)
        if (!one_file(argv[i], argv[i + 1], per))
            return 1;
    return 0;
}
