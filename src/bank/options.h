// What kestrel-bank's command line asks of the bank and of each sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "pcm/frames.h"

struct bank_options {
    const codec* coding = codecs()[0];  // -l, -c: the coder
    bool choose = false;            // -c auto: each sound the coder that plays it best
    bool invert = false;            // -i
    std::int32_t peak_level = 32768;  // -p, read as kestrel reads it
    bool size_given = false;        // -s
    std::int32_t output_size = 0;   // -s m: kestrel's averaging
    std::uint32_t rate = 0;         // -r: every sound resampled to it (0: each at its own)
    bool fit = false;               // -f: each sound's peak level is its own peak
    dac out;                        // -b, --levels: the DAC or PWM the tables are for; neither: signed samples
    std::uint64_t flash = 0;        // --flash: the most bytes of codes and tables (0: no budget)
    int search = 0;                 // --search: how far a searching coder looks (0: its default)
    std::string prefix;             // -n: the first part of every name
    std::string output;             // -o: the source; the header is named after it
    bool quiet = false;             // -q: no table on standard output
    bool by_path = false;           // -d: sounds named by their folders too
    bool assembly = false;          // --asm: the codes in a binary file that an assembler source includes
    std::string report;             // --report: the HTML page of the bank (empty: none)
    std::string preview;            // --preview: the folder of what the chip plays, a WAVE file a sound
    unsigned jobs = 1;              // -j: the threads that make sounds (by default, the cores)
    bool jobs_given = false;        // -j was given: jobs threads, however small the inputs
    std::vector<std::string> command;  // the command line as given, for the report, without -j
    cpu_level level = cpu_level::portable;
};
