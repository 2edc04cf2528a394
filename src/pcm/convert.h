// Data chunk conversion: the frames of one data chunk to code bytes (or to
// the values they code), by the path that suits the chunk's layout, at a
// processor level.  Prints nothing: what happened goes back to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/code_table.h"
#include "core/stream.h"
#include "pcm/frames.h"
#include "wave/format.h"

// Frames handled per pass of the frame loop, at most.
#if defined(KESTREL_FUZZ_STREAMS)
constexpr std::size_t max_block_frames = 64;  // fuzzing: room for every vector loop
#elif defined(KESTREL_SMALL_STREAMS)
constexpr std::size_t max_block_frames = 37;  // tests: vector loops and their tails
#else
constexpr std::size_t max_block_frames = 4096;
#endif

// What the conversion uses besides the chunk: the codes, the averaging
// factor (1: none), the processor level and the frames of a pass (1 to
// max_block_frames; fewer only for fuzzing, whose blocks end anywhere).
// With values set, the output is the values that would be coded, as
// little-endian 16-bit words.
struct chunk_coding {
    code_choice codes;
    std::int64_t factor = 1;
    cpu_level level = cpu_level::portable;
    bool values = false;
    std::size_t block_frames = max_block_frames;
};

// The averaging factor that a wanted output size (-s) gives a data chunk:
// its size divided by the block align and, again, by the channel count,
// and by the wanted size; at least 1, and 1 for a size of 0 or below.  The
// channel count divides although the block align already counts the
// channels: so the program has always done it, and stored sizes depend on
// it (a stereo input gets half the factor, and about twice the bytes).  A
// streamed chunk's size is what the file holds of it; in a pipe it is not
// known: 0 then, and the frames are not averaged.
std::int64_t averaging_factor(const data_chunk& chunk, const wave_format& format,
                              std::int32_t output_size, const reader& in);

// The converter's paths, one per kind of layout: a decoder gives the
// values (for averaging, and for layouts without a direct path); a direct
// path, where a layout has one, codes a block's frames from their bytes at
// a factor of 1, with room for 2 bytes a frame at scratch, and returns
// their peak.
struct conversion_path {
    decoder decode;
    std::int32_t (*direct)(const unsigned char* p, std::size_t n, const code_table& table,
                           const kernels& k, unsigned char* scratch, unsigned char* out);
    bool byte_tables;  // direct uses the 8-bit tables
};

// The one place that picks how a layout is converted, from the kernels of
// one processor level.
conversion_path pick_path(const frame_layout& l, int block_align, const kernels& k);

// Converts the frames of one data chunk to code bytes.
chunk_result convert_data_chunk(reader& in, const data_chunk& chunk, const wave_format& format,
                                const chunk_coding& coding, code_table& table,
                                unsigned char* frame_buffer, writer& out);

// Decodes the frames of a data chunk of floating-point samples (format tag
// 3, 32 or 64 bits) to their mono values on the 16-bit scale, 1.0 being
// 32768, in groups of factor averaged (an incomplete last group dropped),
// handed to sink a block at a time; the chunk ends as convert_data_chunk's
// do (as one whose output failed when the sink says false).  A value
// that is not a number counts as 0, and values are bounded far beyond full
// scale, so that every one is finite.  The peak is that of the frames,
// rounded and at most 32768.
struct value_sink {
    void* context = nullptr;
    bool (*take)(void* context, const double* values, std::size_t n) = nullptr;
};
chunk_result decode_float_chunk(reader& in, const data_chunk& chunk, const wave_format& format,
                                std::int64_t factor, const value_sink& sink);
