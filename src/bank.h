// A sound bank: WAVE files converted as kestrel converts them, written as
// one C source and its header, with the decoding table, for firmware.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coder.h"
#include "frames.h"

struct bank_options {
    coder coding = coder::u255law;  // -l
    bool invert = false;            // -i
    std::int32_t peak_level = 32768;  // -p, read as kestrel reads it
    bool size_given = false;        // -s
    std::int32_t output_size = 0;   // -s m: kestrel's averaging
    std::uint32_t rate = 0;         // -r: every sound resampled to it (0: each at its own)
    bool fit = false;               // -f: each sound's peak level is its own peak
    int bits = 0;                   // -b: table values for a DAC of 1-16 bits; 0: signed samples
    std::string prefix;             // -n: the first part of every name
    std::string output;             // -o: the source; the header is named after it
    bool quiet = false;             // -q: no table on standard output
    cpu_level level = cpu_level::portable;
};

// The header's name for a source's: its .c replaced by .h, else .h added.
std::string header_name(const std::string& source);

// The name a sound takes from its file, after the prefix and a _: the
// file name without folder or extension, letters and digits as they are,
// each run of other characters one _, none at either end (empty when
// nothing is left).
std::string sound_name(const std::string& file);

// The default prefix for a source's name: its sound name, with a _ before
// a leading digit.
std::string prefix_of(const std::string& output);

// Converts every input and writes the bank; the exit status.  Nothing is
// written unless every input converts.
int write_bank(const bank_options& options, const std::vector<std::string>& inputs);
