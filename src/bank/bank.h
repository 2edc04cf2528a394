// A sound bank: WAVE files converted as kestrel converts them, written as
// one C source and its header, with the decoding table, for firmware.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank/options.h"

// Converts every input and writes the bank; the exit status.  Nothing is
// written unless every input converts.
int write_bank(const bank_options& options, const std::vector<std::string>& inputs);
