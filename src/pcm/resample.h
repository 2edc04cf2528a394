// Sample-rate conversion for the sound bank, through libsoxr: one mono
// sound in floating point, band-limited to the new rate, its filter delay
// taken out and its tail flushed, so that the sound keeps its place in
// time; the sound given in blocks of any size, each block's values out as
// soon as the filter has them, the same values as the sound whole gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The length a sound of frames at from Hz has at to Hz: frames x to / from,
// rounded to the nearest.
std::uint64_t resampled_length(std::uint64_t frames, std::uint32_t from, std::uint32_t to);

struct soxr;

// One sound's resampling from from Hz to to Hz.  Flat to 0.95 of the lower
// Nyquist frequency, the stop band from that frequency on at 20-bit
// precision (about 120 dB down), linear phase.
struct resampling {
    soxr* filter = nullptr;        // the thread's, kept for the next sound of the same rates
    std::uint32_t from = 0, to = 0;
    std::uint64_t taken = 0;       // values given to it
    std::uint64_t given = 0;       // values out
    std::vector<double> waiting;   // out of the filter, beyond what the values taken may give yet
    std::vector<double> out;       // what the last call gave
};

// Each false with the resampler's reason in error.
bool begin_resampling(resampling& r, std::uint32_t from, std::uint32_t to, std::string& error);
// The next n values in; r.out holds the values they gave (about n x to /
// from: a caller that raises the rate far gives few values at a time).
bool resample_block(resampling& r, const double* in, std::size_t n, std::string& error);
// The sound's end: r.out holds the rest of its resampled_length values.
bool end_resampling(resampling& r, std::string& error);
