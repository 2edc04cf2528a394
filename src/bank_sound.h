// One sound of the bank: the values kestrel takes from its frames (or a
// floating-point file's), at the bank's rate, coded, and what the coding
// did to it as the chip will play it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank_options.h"
#include "code_table.h"
#include "expansion.h"
#include "stream.h"

// What the bank records of a sound beside its codes.
struct sound_record {
    std::string file;            // as given
    std::string name;            // prefix_name
    std::uint64_t length = 0;    // codes
    std::uint32_t input_rate = 0;
    std::int64_t factor = 1;     // frames averaged into one code (-s)
    std::uint32_t rate = 0;      // -r, else input rate / factor, to the nearest Hz
    std::int32_t peak = 0;
    std::int32_t peak_level = 0;
    std::int32_t headroom = 0;
    std::uint64_t clipped = 0;   // samples beyond the 16-bit range after resampling
    double snr = 0;              // dB: the codes as played against the sound before coding
    double other_snr = 0;        // the same through the other coder's table
};

// The buffers and tables of a bank's run, allocated once.
struct sound_buffers {
    stream_buffers streams;
    unsigned char frame_buffer[16];
    code_table table;            // the bank's coder
    code_table other;            // the other coder, for the hint
    expansion played;            // the bank's decoding table
    expansion other_played;      // the other coder's at the same level
};

// Makes the decoding tables of the bank (the coder's, the other's).
void prepare_playback(sound_buffers& b, const bank_options& options);

// The values a sound was coded from, kept for its report: with the sign
// the chip plays them with, and which of them were clipped.
struct sound_values {
    std::vector<std::int32_t> before;
    std::vector<bool> clipped;
};

// Walks sound.file into codes and fills the record (and keep, if given);
// false after the reason is reported on standard error.
bool make_sound(sound_record& sound, std::vector<unsigned char>& codes, const bank_options& options,
                sound_buffers& b, sound_values* keep = nullptr);
