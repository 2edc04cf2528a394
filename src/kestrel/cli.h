// kestrel's command line: options in order, the loop over the inputs, the
// output names, the console record and the exit status.
#pragma once

#include <string>

// The output name for an input: the first ".WAV", else the first ".wav",
// else the first "." and all after it become ".bin"; else ".bin" is added.
std::string derive_output_name(const std::string& input);

// The whole program; returns its exit status.
int kestrel_main(int argc, char** argv);
