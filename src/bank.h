// A sound bank: WAVE files converted as kestrel converts them, written as
// one C source and its header, with the decoding table, for firmware.
#pragma once

#include <string>
#include <vector>

#include "wave_walk.h"

struct bank_options {
    run_settings settings;    // -l, -i, -p, -s and -r, read as kestrel reads them
    bool fit = false;         // -f: each sound's peak level is its own peak
    int bits = 0;             // -b: table values for a DAC of 1-16 bits; 0: signed samples
    std::string prefix;       // -n: the first part of every name
    std::string output;       // -o: the source; the header is named after it
};

// The header's name for a source's: its .c replaced by .h, else .h added.
std::string header_name(const std::string& source);

// The name a sound takes from its file: the file name without folder or
// extension, every other character than a letter, digit or _ made _, and
// a _ before a leading digit.
std::string sound_name(const std::string& file);

// Converts every input and writes the bank; the exit status.  Nothing is
// written unless every input converts.
int write_bank(const bank_options& options, const std::vector<std::string>& inputs);
