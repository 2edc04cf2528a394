// Sample frames: where a format's frames hold their values, and the
// kernels that turn blocks of frames into 16-bit values, their peak, their
// codes and the means of their groups.  Every kernel that the processor's
// vector units speed up comes in a set for each processor level; a run
// uses the set of one level, the best the processor has unless it is told
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/code_table.h"
#include "core/byte_order.h"
#include "core/scale.h"
#include "wave/format.h"

// Where a frame's channel values lie.
struct frame_layout {
    bool wide;      // 16-bit words; otherwise unsigned bytes
    bool stereo;    // two channels averaged; otherwise the first alone
    int first;      // byte offset of the first channel's value
    int second;     // byte offset of the second channel's value
    int needed;     // bytes of the frame that the decoding reads
};

frame_layout layout_of(const wave_format& f);

inline std::int32_t word_value(const unsigned char* p)
{
    return static_cast<std::int16_t>(load_le16(p));
}

// The value of a frame that holds every byte the layout reads.
inline std::int32_t frame_value(const unsigned char* frame, const frame_layout& l)
{
    auto value = [&](int offset) { return l.wide ? word_value(frame + offset) : byte_value(frame[offset]); };
    std::int32_t v = value(l.first);
    if (l.stereo)
        v = (v + value(l.second)) / 2;
    return v;
}

// What a byte a short frame does not hold reads as: silence, 128, for
// samples of 8 bits or less (unsigned), 0 for wider ones.
inline unsigned char missing_byte(const frame_layout& l)
{
    return l.wide ? 0 : 128;
}

// The mono value of one frame, -32768..32767, of the block align's bytes
// at frame; the bytes a short frame does not hold read as missing_byte.
std::int32_t decode_frame(const unsigned char* frame, const wave_format& format);

// The largest magnitude of the values from lo to hi (lo <= 0 <= hi).
inline std::int32_t peak_of(std::int32_t lo, std::int32_t hi)
{
    return -lo > hi ? -lo : hi;
}

// ---- Kernels.

// Decoders: the values of n frames, stride bytes apart, as little-endian
// 16-bit words at vals; each returns the largest magnitude.
using decoder = std::int32_t (*)(const unsigned char* p, std::size_t stride, const frame_layout& l,
                                 std::size_t n, unsigned char* vals, unsigned char* frame_buffer);

// Frames shorter than what the layout reads: the bytes a frame does not
// fill read as missing_byte.  One for every level: such files are rare.
std::int32_t decode_padded(const unsigned char* p, std::size_t stride, const frame_layout& l,
                           std::size_t n, unsigned char* vals, unsigned char* frame_buffer);

// The codes of n little-endian 16-bit indices at words, from a table that
// holds a code at every index given.
using look_up_fn = void (*)(const unsigned char* table, const unsigned char* words, std::size_t n,
                            unsigned char* out);

// The codes of n 8-bit mono samples, two to a lookup.
void look_up_byte_pairs(const code_table& table, const unsigned char* p, std::size_t n,
                        unsigned char* out);

// The kernels of one processor level.
struct kernels {
    look_up_fn look_up;
    // The peak of n 16-bit mono words, of n 8-bit mono bytes.
    std::int32_t (*peak_of_words)(const unsigned char* p, std::size_t n);
    std::int32_t (*peak_of_bytes)(const unsigned char* p, std::size_t n);
    // 8-bit stereo: the sums of each frame's two bytes as words, and the peak.
    std::int32_t (*sum_byte_pairs)(const unsigned char* p, std::size_t n, unsigned char* sums);
    // The decoders of the common layouts, and of any other.
    decoder mono8, stereo8, mono16, stereo16, stereo24, stereo32, stereo24_in_32, any;
    // The means of whole groups of 2, 3 and 4 values, as words; how many.
    std::size_t (*means2)(const unsigned char* vals, std::size_t groups, unsigned char* means);
    std::size_t (*means3)(const unsigned char* vals, std::size_t groups, unsigned char* means);
    std::size_t (*means4)(const unsigned char* vals, std::size_t groups, unsigned char* means);
    // The sum of n values.
    std::int64_t (*sum_of)(const unsigned char* vals, std::size_t n);
};

// Processor levels, each with the kernels of the one before and more.
enum class cpu_level { portable, sse41, avx2 };

// The best level this processor has.
cpu_level best_cpu_level();

// Reads a level's name (portable, sse41, avx2); false for any other text.
bool parse_cpu_level(const char* text, cpu_level& level);
const char* cpu_level_name(cpu_level level);

// The kernels of a level that the processor has.
const kernels& kernels_for(cpu_level level);

// The kernels built for the base processor, and on x86 those that need
// more; frames_x86.cpp gives nullptr for a level it has none for.
extern const kernels portable_kernels;
const kernels* x86_kernels(cpu_level level);
bool x86_has(cpu_level level);

// ---- Averaging: groups of `factor` frames, each coded as its mean.

struct groups {
    std::int64_t factor;  // frames to a group, at least 2
    double inverse;       // 1 / factor, for a division checked afterwards
    std::int64_t sum;     // of the open group; 64 bits: no group overflows it
    std::int64_t count;   // frames in the open group
};

// Adds n values to the groups and writes the mean of each group completed,
// as little-endian 16-bit words at means; returns how many.
std::size_t average(const unsigned char* vals, std::size_t n, groups& g, unsigned char* means,
                    const kernels& k);
