// WAVE input: the RIFF header, the walk over the chunks, the format chunk,
// and the conversion of each data chunk that follows a valid one.  Every
// field is decoded from little-endian bytes, never copied onto a host
// struct.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "code_table.h"
#include "coder.h"
#include "frames.h"
#include "stream.h"

// The option values that the walk and the conversion read; they change
// only between inputs, as options are read.
struct run_settings {
    bool invert = false;              // -i: every value is negated
    coder coding = coder::u255law;    // -l: linear offset codes
    std::int32_t peak_level = 32768;  // -p: full-scale reference, at least 1
    bool size_given = false;          // -s was given, whatever its value
    std::int32_t output_size = 0;     // -s: wanted output bytes per data chunk
    bool verbose = false;             // -v: announce every chunk
    std::uint32_t playback_rate = 0;  // kestrel-bank -r: averaging from the input's rate (0: -s rules)
    cpu_level level = cpu_level::portable;  // the kernels to convert with
};

// What became of one input, and so of the run.
enum class outcome {
    ok,      // converted without an error message
    failed,  // an error was reported; the run goes on with the next argument
    fatal,   // an error was reported; the run ends now
};

// What became of one input and, when it failed, why: the reason is printed
// once, by the driver, after the walk.
struct input_result {
    outcome result = outcome::ok;
    std::string reason;  // for the input's line on standard error
    // What the data chunks held, for a program that records it.
    int data_chunks = 0;         // converted
    std::int32_t peak = 0;       // the largest sample magnitude of them all
    std::int64_t factor = 0;     // the first one's averaging factor
    std::uint32_t sample_rate = 0;  // the rate of the format chunk before it
};

// Records a failure.  The first reason stays, unless a fatal one follows:
// the line then says why the run stopped.
inline void fail(input_result& r, outcome o, std::string reason)
{
    if (r.result == outcome::ok || (o == outcome::fatal && r.result != outcome::fatal)) {
        r.result = o;
        r.reason = std::move(reason);
    }
}

// Walks one input file: header, chunks, data conversion.  A failure is
// recorded in result, which the walk's outcome repeats.
outcome walk_chunks(reader& in, writer& out, const run_settings& settings,
                    unsigned char* frame_buffer, code_table& table, input_result& result);
