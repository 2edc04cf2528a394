// Sample-rate conversion for the sound bank, through libsoxr: one mono
// sound in floating point, band-limited to the new rate, its filter delay
// taken out and its tail flushed, so that the sound keeps its place in time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The length a sound of frames at from Hz has at to Hz: frames x to / from,
// rounded to the nearest.
std::uint64_t resampled_length(std::uint64_t frames, std::uint32_t from, std::uint32_t to);

// Resamples in (at from Hz) to out (at to Hz), out holding
// resampled_length values; false with the resampler's reason in error.
// Flat to 0.95 of the lower Nyquist frequency, the stop band from that
// frequency on at 20-bit precision (about 120 dB down), linear phase.
bool resample(const std::vector<double>& in, std::uint32_t from, std::uint32_t to,
              std::vector<double>& out, std::string& error);
