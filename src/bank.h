// A sound bank: WAVE files converted as kestrel converts them, written as
// one C source and its header, with the decoding table, for firmware.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank_options.h"

// The name of a file beside a source: its .c replaced by the extension,
// else the extension added; the header's is .h.
std::string sibling_name(const std::string& source, const std::string& extension);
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
