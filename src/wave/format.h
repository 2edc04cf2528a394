// The types the walk hands its caller: the format chunk's fields, a data
// chunk, and how the caller's taking of its frames ended.
#pragma once

#include <cstdint>

// The fields of the format chunk that the program reads.
struct wave_format {
    std::int16_t format_tag = 0;        // 1 for PCM
    std::int16_t channels = 0;          // 1 or 2
    std::uint32_t sample_rate = 0;      // frames a second
    std::uint32_t bytes_per_second = 0; // read, not used
    std::int16_t block_align = 0;       // bytes per frame: 1..16 once accepted (0 is read as the natural size)
    std::int16_t bits_per_sample = 0;   // 8 or less: unsigned bytes; wider: words
};

// Declared data sizes from here up are taken as those of a WAVE file
// written to a pipe, whose length was not known (ffmpeg and arecord write
// FFFFFFFF and 80000000 hex, sox and espeak-ng 7FFFF000, GStreamer
// 7FFF0000), or of a chunk of 2 GiB and more: such a chunk runs up to its
// declared size or to the end of the input, whichever comes first.
constexpr std::uint32_t streamed_data_size = 0x7FFF0000;

// A data chunk as the walker hands it on.
struct data_chunk {
    std::uint32_t declared = 0;  // the size field, unsigned
    bool streamed = false;       // declared >= streamed_data_size
};

// How the chunk's frames ended.
enum class chunk_end {
    whole,        // every frame of the declared size was read
    input_ended,  // the end of the input ended a streamed chunk
    cut_short,    // the input ended before the declared size
    read_error,   // reading failed
    write_error,  // the output failed
};

struct chunk_result {
    chunk_end end;
    std::int32_t peak;        // the largest magnitude of the frames read
    std::int64_t remaining;   // declared size less the bytes of the frames read
    std::uint64_t present;    // for cut_short: the bytes of the chunk that were there
    int error;                // for read_error and write_error: errno
};

