// WAVE input: the RIFF header, the chunk walk and the format chunk.
// Every field is decoded from little-endian bytes, never copied onto a
// host struct.
#pragma once

#include <cstdint>

#include "common.h"
#include "convert.h"
#include "stream.h"

// The 12 bytes at the start of the file.
struct riff_header {
    char id[4];                // "RIFF"
    std::uint32_t riff_size;   // not used: the walk goes to the physical end
    char form[4];              // "WAVE"
};

// The 8 bytes before every chunk body.
struct chunk_header {
    char id[5];           // the four id bytes and a NUL; an inner NUL ends it early
    std::int32_t size;    // body bytes that follow (a pad byte follows an odd body)
};

// Discards a chunk body of `size` bytes and its pad byte, by reading.
void flush_chunk(reader& in, std::int32_t size);

// Reads the format chunk body after its header and prints its line;
// false after a fatal error has been reported.
bool read_format_chunk(reader& in, std::int32_t size, wave_format& format);

// Walks one input file: header, chunks, data conversion.
outcome walk_chunks(reader& in, writer& out, const run_settings& settings,
                    unsigned char* frame_buffer, code_table& table);
