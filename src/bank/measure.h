// What a listener hears of a sound as the chip plays it through an
// AC-coupled output: the SNR within the band the ear is given (20 Hz to
// 0.85 of the Nyquist frequency, DC and the resampler's transition band
// left out), and the level of the loudest pause.
#pragma once

#include <cstdint>
#include <vector>

// The SNR in dB of played against before (the sound before coding, at the
// bank's rate), their difference taken as the noise, both measured within
// 20 Hz to 0.85 x rate / 2 (Hann-windowed blocks of 2048 samples, half
// overlapping); NaN when before has nothing in that band, infinity when
// the noise has nothing.
double band_snr(const std::vector<double>& before, const std::vector<double>& played, std::uint32_t rate);

// The loudest pause as played: of the windows of 20 ms where before stays
// below -80 dBFS (RMS: a pause, not a faint sound, which an 8-bit DAC
// plays in steps), the one where played, its mean taken off, is loudest;
// its RMS in dBFS, at least -120; NaN when the sound has no pause.
double loudest_pause(const std::vector<double>& before, const std::vector<double>& played, std::uint32_t rate);
