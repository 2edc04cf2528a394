// kestrel-expand's command line: code files back to WAVE files, or the
// decoding table as C source.
#pragma once

// The whole program; returns its exit status.
int expand_main(int argc, char** argv);
