// The streams of a fuzz run: a reader over the bytes of the input after
// its settings, and a writer on /dev/null.
#pragma once

#include <cstdint>
#include <cstdio>

#include "stream.h"

struct fuzz_streams {
    reader in;
    writer out;
};

// Opens both on the given buffers; false when either cannot be opened.
inline bool open_fuzz_streams(fuzz_streams& s, const std::uint8_t* data, std::size_t size,
                              stream_buffers& buffers)
{
    // fmemopen refuses an empty buffer: an empty file reads from /dev/null.
    std::FILE* f = size > 0 ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb")
                            : std::fopen("/dev/null", "rb");
    if (!f)
        return false;
    attach_reader(s.in, f, buffers.input, sizeof buffers.input);
    if (!open_writer(s.out, "/dev/null", buffers.output, sizeof buffers.output)) {
        close_reader(s.in);
        return false;
    }
    return true;
}

// The targets' start: standard output, where the programs print their
// records and tables, goes to /dev/null; 0 when it could.
inline int quiet_standard_output()
{
    return std::freopen("/dev/null", "w", stdout) ? 0 : 1;
}

inline void close_fuzz_streams(fuzz_streams& s)
{
    close_writer(s.out);
    close_reader(s.in);
}
