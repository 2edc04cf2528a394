// One sound of the bank: the values kestrel takes from its frames (or a
// floating-point file's), at the bank's rate, coded, and what the coding
// did to it as the chip will play it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank/options.h"
#include "bank/spill.h"
#include "codec/code_table.h"
#include "core/stream.h"

// What the bank records of a sound beside its codes.
struct sound_record {
    std::string file;            // as given
    std::string name;            // prefix_name
    std::uint64_t samples = 0;   // what the player plays
    std::uint64_t bytes = 0;     // what its codes take
    std::uint32_t input_rate = 0;
    std::int64_t factor = 1;     // frames averaged into one sample (-s)
    std::uint32_t rate = 0;      // -r, else input rate / factor, to the nearest Hz
    std::int32_t peak = 0;
    std::int32_t peak_level = 0;
    std::int32_t headroom = 0;
    std::uint64_t clipped = 0;   // samples beyond the 16-bit range after resampling, and beyond its codes' range
    std::uint64_t codes_clipped = 0;  // of them, those beyond the range of its codes
    double scale = 1;            // what the levels are heard at: with -f, the sound's peak level over full scale
    const codec* coding = nullptr;  // its coder: the bank's, or with -c auto the one that plays it best
    std::uint32_t start = 0;     // the state its coder's decoder starts in (IMA ADPCM: the step index)
    const codec* forced = nullptr;  // read again to fit --flash: the coder it is given, measured alone
    bool again = false;          // read a second time: its warnings are not said again
    double snr = 0;              // dB: the codes as played, in the band heard, against the sound before coding
    double pause = 0;            // dBFS: the loudest pause as played (NaN: none)
    std::vector<double> snrs;    // the same through each coder of the registry, in its order (NaN: not of bytes)
    std::vector<double> fit_snrs;  // without -f: the same with -f
};

// The buffers of a bank's run, allocated once.
struct sound_buffers {
    stream_buffers streams;
    unsigned char frame_buffer[16];
    code_table table;            // what the walk's conversion needs; the values are taken, not coded
};

// The peak level the decoding tables of a bank are made for: with -f each
// sound is coded at full scale of its own peak, and played at full scale.
std::int32_t table_peak(const bank_options& options);

// What a sound keeps for its report and previews, a sample after
// another: the values it was coded from (16-bit, with the sign the chip
// plays them with), whether each was clipped (a byte each: 1 if it was),
// and the 16-bit samples the chip decodes from its codes.
struct sound_values {
    spill before, clipped, decoded;
};

// Walks sound.file into codes and fills the record (and keep, if given);
// false after the reason is reported on standard error.  spare: a core is
// free, on which a long sound's measures may be made as it is coded.
bool make_sound(sound_record& sound, std::vector<unsigned char>& codes, const bank_options& options,
                sound_buffers& b, sound_values* keep = nullptr, bool spare = false);
