// WAVE input: the RIFF header, the walk over the chunks and the format
// chunk.  Every field is decoded from little-endian bytes, never copied
// onto a host struct.  The walk prints nothing: it reports what it meets
// to a sink its caller hands in, and hands each data chunk that follows a
// valid format chunk to the caller, which takes its frames.
#pragma once

#include <cstdint>

#include "core/stream.h"
#include "wave/failure.h"
#include "wave/format.h"

// What became of one input, and so of the run.
enum class outcome {
    ok,      // converted without an error
    failed,  // an error was found; the run goes on with the next argument
    fatal,   // an error was found; the run ends now
};

// What the walk met, in the order it met it.
enum class walk_event {
    unexpected_end,     // the input ended or failed within a header or a chunk it needed
    not_riff,           // the file is no RIFF file
    unknown_riff_type,  // a RIFF file of another form than WAVE
    unknown_format,     // a format chunk that is refused
    no_header,          // a data chunk before any format chunk
    chunk,              // a chunk's header: id and size
    end_of_file,        // no chunk header follows
    format,             // a format chunk accepted: format
    write_failed,       // the output failed
    data_done,          // a data chunk's frames were taken: peak
};

struct walk_report {
    walk_event event;
    const char* id = "";                  // chunk: the id, up to an inner NUL
    std::int32_t size = 0;                // chunk: its size field
    const wave_format* format = nullptr;  // format, data_done
    std::int32_t peak = 0;                // data_done: the largest magnitude
};

// The caller's side of the walk.
struct walk_sink {
    void* context = nullptr;
    void (*report)(void* context, const walk_report& r) = nullptr;
    // Takes the frames of a data chunk that follows a valid format chunk.
    chunk_result (*data)(void* context, reader& in, const data_chunk& chunk,
                         const wave_format& format) = nullptr;
    // Floating-point samples (tag 3, or extensible with that subformat, of
    // 32 or 64 bits) are accepted too, with format_tag 3.
    bool float_samples = false;
};

// What became of one input and, when it failed, why.
struct walk_result {
    outcome result = outcome::ok;
    failure why;
};

// Records a failure.  The first reason stays, unless a fatal one follows:
// the line then says why the run stopped.
inline void fail(walk_result& r, outcome o, const failure& why)
{
    if (r.result == outcome::ok || (o == outcome::fatal && r.result != outcome::fatal)) {
        r.result = o;
        r.why = why;
    }
}

// Walks one input file: header, chunks, data chunks through the sink.  A
// failure is recorded in result, which the walk's outcome repeats.
outcome walk_chunks(reader& in, const walk_sink& sink, walk_result& result);
