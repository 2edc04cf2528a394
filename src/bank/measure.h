// What a listener hears of a sound as the chip plays it through an
// AC-coupled output: the SNR within the band the ear is given (20 Hz to
// 0.85 of the Nyquist frequency, DC and the resampler's transition band
// left out), and the level of the loudest pause; each measured as the
// sound goes by, in blocks of any size, holding a few blocks of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The power of values within 20 Hz to 0.85 x rate / 2, summed over
// Hann-windowed blocks of 2048 (half overlapping, the last one ending
// with the sound; a shorter sound is one block of its own length), each
// block's mean taken off first, as an AC-coupled output does.
struct band_meter {
    std::uint32_t rate = 0;
    std::vector<double> held;   // the values from the start of the last block on
    std::uint64_t base = 0;     // the place in the sound of held[0]
    std::uint64_t taken = 0;    // values taken
    std::uint64_t next = 0;     // where the next block starts
    bool paired = false;        // a block waits in re for its pair
    std::vector<double> re, im, x;
    double power = 0;
};
void begin_band(band_meter& b, std::uint32_t rate);
void add_band(band_meter& b, const double* values, std::size_t n);
double end_band(band_meter& b);

// The SNR in dB of a signal's band power over its noise's: NaN when the
// signal has nothing in the band, infinity when the noise has nothing.
double snr_of(double signal, double noise);

// The loudest pause as played: of the windows of 20 ms where the sound
// before coding stays below -80 dBFS (RMS: a pause, not a faint sound,
// which an 8-bit DAC plays in steps), the one where the sound played, its
// mean taken off, is loudest.
struct pause_meter {
    std::size_t window = 1;
    std::vector<double> played;  // of the window so far
    double before = 0;           // the sum of squares of the window before coding
    double loudest = -1;
};
void begin_pause(pause_meter& m, std::uint32_t rate);
void add_pause(pause_meter& m, const double* before, const double* played, std::size_t n);
// Its RMS in dBFS, at least -120; NaN when the sound has no pause.
double end_pause(const pause_meter& m);

// The same of whole sounds: played against before, their difference
// taken as the noise.
double band_snr(const std::vector<double>& before, const std::vector<double>& played, std::uint32_t rate);
double loudest_pause(const std::vector<double>& before, const std::vector<double>& played, std::uint32_t rate);
