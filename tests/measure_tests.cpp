// The bank's figures of what a listener hears: the SNR within 20 Hz to
// 0.85 of the Nyquist frequency, DC left out, and the loudest pause.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "bank/measure.h"
#include "pcm/resample.h"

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

// A sound measured in blocks of any size gives the figures of the sound
// measured whole, to the last bit: lengths about a block of 2048 and its
// hop of 1024 (where the last block is the sound's end), blocks of one,
// of odd sizes and longer than a block.
TEST(band_and_pause, measured_in_blocks_as_whole)
{
    for (std::size_t n : {0, 1, 100, 2047, 2048, 2049, 3071, 3072, 3073, 5000, 20000}) {
        std::vector<double> before = tone(700, 9000, n);
        std::vector<double> played = plus(before, tone(2500, 40, n));
        for (std::size_t i = 0; i < n / 3; ++i)
            played[i] = before[i] = i % 7;  // a pause, played with a step
        band_meter whole;
        begin_band(whole, 8000);
        add_band(whole, played.data(), n);
        const double all = end_band(whole);
        pause_meter quiet;
        begin_pause(quiet, 8000);
        add_pause(quiet, before.data(), played.data(), n);
        for (std::size_t block : {1, 7, 1024, 5000}) {
            SCOPED_TRACE(std::to_string(n) + " in blocks of " + std::to_string(block));
            band_meter b;
            begin_band(b, 8000);
            pause_meter p;
            begin_pause(p, 8000);
            for (std::size_t at = 0; at < n; at += block) {
                add_band(b, played.data() + at, std::min(block, n - at));
                add_pause(p, before.data() + at, played.data() + at, std::min(block, n - at));
            }
            EXPECT_EQ(end_band(b), all);
            const double a = end_pause(p), c = end_pause(quiet);
            EXPECT_TRUE(a == c || (std::isnan(a) && std::isnan(c))) << a << " " << c;
        }
    }
}

// A sound resampled in blocks of any size gives the values of the sound
// resampled whole, as many as its length at the new rate: down, up, and
// by ratios of no small terms.
TEST(resampling, in_blocks_as_whole)
{
    const std::vector<double> in = plus(tone(300, 12000, 30001, 44100), tone(9000, 3000, 30001, 44100));
    for (auto [from, to] : {std::pair<std::uint32_t, std::uint32_t>{44100, 8000}, {8000, 44100}, {44100, 11025},
                            {48000, 44100}}) {
        auto run = [&](std::size_t block) {
            resampling r;
            std::string error;
            std::vector<double> out;
            EXPECT_TRUE(begin_resampling(r, from, to, error)) << error;
            for (std::size_t at = 0; at < in.size(); at += block) {
                EXPECT_TRUE(resample_block(r, in.data() + at, std::min(block, in.size() - at), error)) << error;
                out.insert(out.end(), r.out.begin(), r.out.end());
            }
            EXPECT_TRUE(end_resampling(r, error)) << error;
            out.insert(out.end(), r.out.begin(), r.out.end());
            return out;
        };
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        const std::vector<double> whole = run(in.size());
        EXPECT_EQ(whole.size(), resampled_length(in.size(), from, to));
        for (std::size_t block : {1, 999, 4096})
            EXPECT_TRUE(run(block) == whole) << "blocks of " << block;
    }
}

}  // namespace
