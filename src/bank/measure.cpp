// In-band SNR by blocks of the spectrum, and the loudest pause.
#include "bank/measure.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

using spectrum = std::vector<std::complex<double>>;

// In place, n a power of two.
void fft(spectrum& x)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
                w *= step;
            }
        }
    }
}

constexpr std::size_t block = 2048;

}  // namespace

double band_snr(const std::vector<double>& before, const std::vector<double>& played, std::uint32_t rate)
{
    const std::size_t n = before.size();
    if (n == 0 || rate == 0)
        return std::nan("");
    // A short sound is one block of its own length, padded.
    std::size_t size = 16;
    while (size < std::min(n, block))
        size <<= 1;
    const std::size_t length = std::min(n, size);  // of the window
    const std::size_t hop = std::max<std::size_t>(length / 2, 1);
    std::vector<double> window(length);
    for (std::size_t i = 0; i < length; ++i)
        window[i] = length > 1 ? 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(length - 1))
                               : 1;
    // The bins of the band: from 20 Hz (never the DC bin) to 0.85 of the
    // Nyquist frequency.
    const double hz = static_cast<double>(rate) / static_cast<double>(size);
    const std::size_t low = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(20 / hz)));
    const std::size_t high = static_cast<std::size_t>(std::floor(0.85 * rate / 2 / hz));
    double signal = 0, noise = 0;
    spectrum s(size), e(size);
    // Whole blocks, half overlapping, the last one ending with the sound:
    // a block cut short would spread its edge over every bin.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + length <= n; at += hop)
        starts.push_back(at);
    if (starts.back() + length < n)
        starts.push_back(n - length);
    for (std::size_t at : starts) {
        // Each block's mean taken off first, as an AC-coupled output does,
        // so that no DC leaks into the band through the window.
        double mean_s = 0, mean_e = 0;
        for (std::size_t i = 0; i < length; ++i) {
            mean_s += before[at + i];
            mean_e += played[at + i] - before[at + i];
        }
        mean_s /= static_cast<double>(length);
        mean_e /= static_cast<double>(length);
        std::fill(s.begin(), s.end(), 0);
        std::fill(e.begin(), e.end(), 0);
        for (std::size_t i = 0; i < length; ++i) {
            s[i] = window[i] * (before[at + i] - mean_s);
            e[i] = window[i] * (played[at + i] - before[at + i] - mean_e);
        }
        fft(s);
        fft(e);
        for (std::size_t k = low; k <= high && k < size / 2; ++k) {
            signal += std::norm(s[k]);
            noise += std::norm(e[k]);
        }
    }
    if (signal == 0)
        return std::nan("");
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

double loudest_pause(const std::vector<double>& before, const std::vector<double>& played, std::uint32_t rate)
{
    const std::size_t w = std::max<std::size_t>(rate / 50, 1);
    const double quiet = 32768 * std::pow(10.0, -80.0 / 20);
    double loudest = -1;
    for (std::size_t at = 0; at + w <= before.size(); at += w) {
        double b = 0, mean = 0;
        for (std::size_t i = at; i < at + w; ++i) {
            b += before[i] * before[i];
            mean += played[i];
        }
        if (std::sqrt(b / static_cast<double>(w)) >= quiet)
            continue;
        mean /= static_cast<double>(w);
        double p = 0;
        for (std::size_t i = at; i < at + w; ++i)
            p += (played[i] - mean) * (played[i] - mean);
        loudest = std::max(loudest, std::sqrt(p / static_cast<double>(w)));
    }
    if (loudest < 0)
        return std::nan("");
    return std::max(-120.0, 20 * std::log10(std::max(loudest, 1e-12) / 32768));
}
