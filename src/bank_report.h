// The bank seen and heard before it goes to flash: one self-contained HTML
// page (--report) with each sound's figures, its waveform before coding and
// as the chip plays it, and both to listen to; and the WAVE files of
// --preview, what the chip plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank_options.h"
#include "bank_sound.h"
#include "expansion.h"

// What the page shows and plays of one sound, made while its values and
// codes are in memory.
struct sound_view {
    std::uint64_t length = 0;
    // Per column of the picture (one per sample for a short sound): the
    // lowest and highest value before coding and as played, on the 16-bit
    // scale, and whether a sample of the column was clipped.
    std::vector<std::int16_t> before_low, before_high, played_low, played_high;
    std::vector<bool> clipped;
    std::string before_wave;  // 16-bit WAVE of the sound before coding, at the bank's rate
    std::string played_wave;  // what the chip plays: the preview's bytes
};

// The WAVE file of what the chip plays: the codes through the samples of
// build_dac_samples, 8-bit where the DAC has 8 bits or fewer.
std::string played_wave(const std::vector<unsigned char>& codes, const expansion& dac_samples, int sample_bits,
                        std::uint32_t rate);

// Fills the view: before holds the values as coded (their sign as the chip
// plays them), clipped marks those clipped to the 16-bit range; played is
// the bank's decoding table, scale what -f scales the levels back by.
void view_sound(sound_view& view, const std::vector<std::int32_t>& before, const std::vector<bool>& clipped,
                const std::vector<unsigned char>& codes, const bank_options& options, const expansion& played,
                double scale, std::uint32_t rate, bool with_picture);

// The page.  command is the command line as given; the flash figures are
// those of the standard-output table (its tables' bytes, of which
// decoding are the decoding table's).
std::string report_page(const std::vector<std::string>& command, const bank_options& options,
                        const std::vector<sound_record>& sounds, const std::vector<sound_view>& views,
                        const expansion& played, std::uint64_t code_bytes, std::uint64_t table_bytes,
                        std::uint64_t decoding);
