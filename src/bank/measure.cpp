// In-band SNR by blocks of the spectrum, and the loudest pause.
#include "bank/measure.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A radix-2 transform of one size, its twiddles and bit-reversed order
// worked out once; the values as two arrays, real and imaginary, of plain
// doubles, which the compiler keeps in registers.
struct transform {
    std::size_t n = 0;
    std::vector<double> cos_of, sin_of;  // of -2 pi k / n, k < n / 2
    std::vector<std::size_t> order;      // the bit-reversed index of each
};

transform make_transform(std::size_t n)
{
    transform t;
    t.n = n;
    for (std::size_t k = 0; k < n / 2; ++k) {
        const double angle = -2 * M_PI * static_cast<double>(k) / static_cast<double>(n);
        t.cos_of.push_back(std::cos(angle));
        t.sin_of.push_back(std::sin(angle));
    }
    t.order.resize(n);
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        t.order[i] = j;
    }
    return t;
}

void fft(const transform& t, std::vector<double>& re, std::vector<double>& im)
{
    for (std::size_t i = 1; i < t.n; ++i)
        if (i < t.order[i]) {
            std::swap(re[i], re[t.order[i]]);
            std::swap(im[i], im[t.order[i]]);
        }
    for (std::size_t len = 2; len <= t.n; len <<= 1) {
        const std::size_t half = len / 2, stride = t.n / len;
        for (std::size_t i = 0; i < t.n; i += len)
            for (std::size_t k = 0; k < half; ++k) {
                const double wr = t.cos_of[k * stride], wi = t.sin_of[k * stride];
                const std::size_t a = i + k, b = a + half;
                const double xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - xr;
                im[b] = im[a] - xi;
                re[a] += xr;
                im[a] += xi;
            }
    }
}

constexpr std::size_t block = 2048;

}  // namespace

// Two blocks a transform: the first real, the second imaginary, their
// spectra parted afterwards by symmetry.
struct band_meter::blocks {
    transform t;
    std::vector<double> window;
    std::vector<std::size_t> starts;
    std::size_t length = 0, low = 0, high = 0;
};

band_meter make_band_meter(const std::vector<double>& before, std::uint32_t rate)
{
    band_meter m;
    m.before = &before;
    const std::size_t n = before.size();
    if (n == 0 || rate == 0)
        return m;
    auto b = std::make_shared<band_meter::blocks>();
    // A short sound is one block of its own length, padded.
    std::size_t size = 16;
    while (size < std::min(n, block))
        size <<= 1;
    b->t = make_transform(size);
    b->length = std::min(n, size);
    const std::size_t hop = std::max<std::size_t>(b->length / 2, 1);
    b->window.resize(b->length);
    for (std::size_t i = 0; i < b->length; ++i)
        b->window[i] = b->length > 1 ? 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) /
                                                                 static_cast<double>(b->length - 1))
                                      : 1;
    // The bins of the band: from 20 Hz (never the DC bin) to 0.85 of the
    // Nyquist frequency.
    const double hz = static_cast<double>(rate) / static_cast<double>(size);
    b->low = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(20 / hz)));
    b->high = std::min(size / 2 - 1, static_cast<std::size_t>(std::floor(0.85 * rate / 2 / hz)));
    // Whole blocks, half overlapping, the last one ending with the sound:
    // a block cut short would spread its edge over every bin.
    for (std::size_t at = 0; at + b->length <= n; at += hop)
        b->starts.push_back(at);
    if (b->starts.back() + b->length < n)
        b->starts.push_back(n - b->length);
    m.parts = b;
    m.signal = band_power(m, nullptr);
    return m;
}

double band_power(const band_meter& m, const std::vector<double>* played)
{
    if (!m.parts)
        return 0;
    const band_meter::blocks& b = *m.parts;
    const std::vector<double>& before = *m.before;
    // The block at start, its mean taken off first, as an AC-coupled output
    // does, so that no DC leaks into the band through the window: the
    // sound itself, or what the coding added to it.
    std::vector<double> x(b.length);
    auto take = [&](std::size_t at) {
        double mean = 0;
        for (std::size_t i = 0; i < b.length; ++i) {
            x[i] = played ? (*played)[at + i] - before[at + i] : before[at + i];
            mean += x[i];
        }
        mean /= static_cast<double>(b.length);
        for (std::size_t i = 0; i < b.length; ++i)
            x[i] = b.window[i] * (x[i] - mean);
    };
    const std::size_t n = b.t.n;
    std::vector<double> re(n), im(n);
    double power = 0;
    for (std::size_t k = 0; k < b.starts.size(); k += 2) {
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        take(b.starts[k]);
        std::copy(x.begin(), x.end(), re.begin());
        if (k + 1 < b.starts.size()) {
            take(b.starts[k + 1]);
            std::copy(x.begin(), x.end(), im.begin());
        }
        fft(b.t, re, im);
        // Bin f of the first block is (Z[f] + conj Z[n - f]) / 2, of the
        // second (Z[f] - conj Z[n - f]) / 2i.
        for (std::size_t f = b.low; f <= b.high; ++f) {
            const double pr = re[f], pi = im[f], qr = re[n - f], qi = -im[n - f];
            power += ((pr + qr) * (pr + qr) + (pi + qi) * (pi + qi) + (pr - qr) * (pr - qr) + (pi - qi) * (pi - qi)) / 4;
        }
    }
    return power;
}

double band_snr(const band_meter& m, const std::vector<double>& played)
{
    if (m.signal == 0)
        return std::nan("");
    const double noise = band_power(m, &played);
    return noise == 0 ? INFINITY : 10 * std::log10(m.signal / noise);
}

double band_snr(const std::vector<double>& before, const std::vector<double>& played, std::uint32_t rate)
{
    return band_snr(make_band_meter(before, rate), played);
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
