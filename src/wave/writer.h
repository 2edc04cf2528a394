// WAVE output: the canonical header of mono PCM, and the size
// fields written again once the length is known.
#pragma once

#include <cstdint>

#include <sys/types.h>

// Size fields of a WAVE file written as a stream, before its length is
// known: the largest value, as other tools write to a pipe.
constexpr std::uint32_t unknown_wave_size = 0xFFFFFFFF;

// The 44 bytes of the header of mono PCM of 16 (or 8) bits at rate;
// data_bytes is unknown_wave_size when not known.
constexpr int wave_header_size = 44;
void wave_header(unsigned char* h, std::uint32_t rate, std::uint32_t data_bytes, int bits = 16);

// Where the header of an output on fd starts, when its size fields can be
// written again at the end: a regular file not opened for appending (where
// every write goes to the end); -1 otherwise.
off_t rewritable_at(int fd);

// Writes the two size fields of a header that starts at `at`.
bool rewrite_sizes(int fd, off_t at, std::uint32_t data_bytes);
