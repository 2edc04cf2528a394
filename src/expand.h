// kestrel-expand: code bytes back to 16-bit samples, to listen to what a
// code file will sound like.
#pragma once

#include <cstdint>

// The sample each of the 256 codes expands to.
struct expansion {
    std::int16_t sample[256];
};

// Fills the table for a coder (u255law, or linear when u255 is false) at a
// peak level.  A code expands to the middle of the 16-bit values that the
// coder maps to it; a code the coder never gives expands as the nearest
// code on the same side of zero that it does give (the one nearer zero on
// a tie).
void build_expansion(expansion& table, bool u255, std::int32_t peak);

// The whole program; returns its exit status.
int expand_main(int argc, char** argv);
