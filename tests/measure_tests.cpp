// The bank's figures of what a listener hears: the SNR within 20 Hz to
// 0.85 of the Nyquist frequency, DC left out, and the loudest pause.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "bank/measure.h"

namespace {

std::vector<double> tone(double hz, double amplitude, std::size_t n, std::uint32_t rate = 8000)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
    return v;
}

std::vector<double> plus(std::vector<double> a, const std::vector<double>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

// A tone of 10000 with a tone of 20 in the band gives 20 log10(500) =
// 53.98 dB; DC and a tone above 0.85 of the Nyquist frequency are not
// heard there, however loud.
TEST(band_snr, counts_the_band_alone)
{
    const std::vector<double> sound = tone(1000, 10000, 8000);
    EXPECT_NEAR(band_snr(sound, plus(sound, tone(2000, 20, 8000)), 8000), 53.98, 0.05);
    EXPECT_NEAR(band_snr(sound, plus(sound, tone(3000, 100, 8000)), 8000), 40.0, 0.05);
    EXPECT_GT(band_snr(sound, plus(sound, std::vector<double>(8000, 1000)), 8000), 80);
    EXPECT_GT(band_snr(sound, plus(sound, tone(3800, 3000, 8000)), 8000), 80);
    // The same at another rate: 0.85 of 11025 / 2 is 4686 Hz.
    const std::vector<double> fast = tone(1000, 10000, 11025, 11025);
    EXPECT_NEAR(band_snr(fast, plus(fast, tone(4500, 20, 11025, 11025)), 11025), 53.98, 0.05);
    EXPECT_GT(band_snr(fast, plus(fast, tone(5000, 3000, 11025, 11025)), 11025), 80);
    EXPECT_TRUE(std::isinf(band_snr(sound, sound, 8000)));
    EXPECT_TRUE(std::isnan(band_snr(std::vector<double>(800, 0), tone(500, 10, 800), 8000)));
    EXPECT_TRUE(std::isnan(band_snr({}, {}, 8000)));
    // A sound shorter than a block is one block of its own.
    const std::vector<double> short_sound = tone(1000, 10000, 100);
    EXPECT_NEAR(band_snr(short_sound, plus(short_sound, tone(1000, 100, 100)), 8000), 40.0, 0.05);
}

// The loudest pause as played: a hiss of 32 (RMS) over a pause plays at
// 20 log10(32 / 32768) = -60.2 dBFS; a pause played as a constant level,
// DC that an AC-coupled output does not pass, is silence; a sound without
// 20 ms below -80 dBFS has no pause.
TEST(loudest_pause, is_the_hiss_heard_in_a_pause)
{
    std::vector<double> before(1600, 0), played(1600, 0);
    const std::vector<double> loud = tone(440, 10000, 800);
    for (std::size_t i = 0; i < 800; ++i) {
        before[800 + i] = played[800 + i] = loud[i];
        played[i] = i % 2 ? 32 : -32;
    }
    EXPECT_NEAR(loudest_pause(before, played, 8000), -60.21, 0.01);
    for (std::size_t i = 0; i < 800; ++i)
        played[i] = 128;
    EXPECT_EQ(loudest_pause(before, played, 8000), -120);
    EXPECT_TRUE(std::isnan(loudest_pause(loud, loud, 8000)));
    EXPECT_TRUE(std::isnan(loudest_pause(std::vector<double>(100, 0), std::vector<double>(100, 0), 8000)));
}

}  // namespace
