// kestrel-bank's command line: a folder of WAVE files into one C source.
#pragma once

// The whole program; returns its exit status.
int bank_main(int argc, char** argv);
