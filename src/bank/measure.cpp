// In-band SNR by blocks of the spectrum, and the loudest pause.
#include "bank/measure.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A radix-2 transform of one size, its twiddles and bit-reversed order
// worked out once; the values as two arrays, real and imaginary, of plain
// doubles.  Each stage's twiddles lie in a row of their own, so that its
// butterflies run over contiguous memory, several to an instruction.
struct transform {
    std::size_t n = 0;
    std::vector<double> cos_of, sin_of;  // of -2 pi k / len, k < len / 2, for len = 2, 4, ... n: at len / 2 - 1
    std::vector<std::size_t> order;      // the bit-reversed index of each
};

transform make_transform(std::size_t n)
{
    transform t;
    t.n = n;
    std::vector<double> c, s;
    for (std::size_t k = 0; k < n / 2; ++k) {
        const double angle = -2 * M_PI * static_cast<double>(k) / static_cast<double>(n);
        c.push_back(std::cos(angle));
        s.push_back(std::sin(angle));
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
        for (std::size_t k = 0, stride = n / len; k < len / 2; ++k) {
            t.cos_of.push_back(c[k * stride]);
            t.sin_of.push_back(s[k * stride]);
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

// The butterflies of a stage's group: the halves a and b, each n long,
// apart in memory.
void butterflies(double* __restrict ra, double* __restrict ia, double* __restrict rb, double* __restrict ib,
                 const double* __restrict wr, const double* __restrict wi, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k) {
        const double xr = rb[k] * wr[k] - ib[k] * wi[k], xi = rb[k] * wi[k] + ib[k] * wr[k];
        rb[k] = ra[k] - xr;
        ib[k] = ia[k] - xi;
        ra[k] += xr;
        ia[k] += xi;
    }
}

void fft(const transform& t, std::vector<double>& real, std::vector<double>& imaginary)
{
    double* re = real.data();
    double* im = imaginary.data();
    for (std::size_t i = 1; i < t.n; ++i)
        if (i < t.order[i]) {
            std::swap(re[i], re[t.order[i]]);
            std::swap(im[i], im[t.order[i]]);
        }
    for (std::size_t len = 2; len <= t.n; len <<= 1) {
        const std::size_t half = len / 2;
        const double* wr = t.cos_of.data() + half - 1;
        const double* wi = t.sin_of.data() + half - 1;
        for (std::size_t i = 0; i < t.n; i += len) {
            butterflies(re + i, im + i, re + i + half, im + i + half, wr, wi, half);
        }
    }
}

constexpr std::size_t block = 2048;

// The window of a block of n values.
std::vector<double> hann(std::size_t n)
{
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = n > 1 ? 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1)) : 1;
    return w;
}

// The set-up of blocks of one length: the transform of size (the length,
// or a short sound's padded), the window.
struct blocks {
    transform t;
    std::vector<double> window;
};

const blocks& full_blocks()
{
    static const blocks b = {make_transform(block), hann(block)};
    return b;
}

// The block of length values at x, its mean taken off, windowed into to.
void window_block(const double* x, std::size_t length, const std::vector<double>& window, std::vector<double>& to)
{
    double mean = 0;
    for (std::size_t i = 0; i < length; ++i)
        mean += x[i];
    mean /= static_cast<double>(length);
    for (std::size_t i = 0; i < length; ++i)
        to[i] = window[i] * (x[i] - mean);
}

// The power in the band of the block in re and the one in im (zeros for
// none), through one transform: bin f of the first block is
// (Z[f] + conj Z[n - f]) / 2, of the second (Z[f] - conj Z[n - f]) / 2i.
double pair_power(const transform& t, std::vector<double>& re, std::vector<double>& im, std::uint32_t rate)
{
    const std::size_t n = t.n;
    const double hz = static_cast<double>(rate) / static_cast<double>(n);
    // The bins of the band: from 20 Hz (never the DC bin) to 0.85 of the
    // Nyquist frequency.
    const std::size_t low = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(20 / hz)));
    const std::size_t high = std::min(n / 2 - 1, static_cast<std::size_t>(std::floor(0.85 * rate / 2 / hz)));
    fft(t, re, im);
    double power = 0;
    for (std::size_t f = low; f <= high; ++f) {
        const double pr = re[f], pi = im[f], qr = re[n - f], qi = -im[n - f];
        power += ((pr + qr) * (pr + qr) + (pi + qi) * (pi + qi) + (pr - qr) * (pr - qr) + (pi - qi) * (pi - qi)) / 4;
    }
    return power;
}

// One whole block at start: into re, or with the one waiting there into
// im and both measured.
void add_block(band_meter& b, const transform& t, const std::vector<double>& window, const double* x,
               std::size_t length)
{
    if (!b.paired) {
        std::fill(b.re.begin(), b.re.end(), 0.0);
        window_block(x, length, window, b.re);
        b.paired = true;
        return;
    }
    std::fill(b.im.begin(), b.im.end(), 0.0);
    window_block(x, length, window, b.im);
    b.power += pair_power(t, b.re, b.im, b.rate);
    b.paired = false;
}

}  // namespace

void begin_band(band_meter& b, std::uint32_t rate)
{
    b = band_meter();
    b.rate = rate;
}

void add_band(band_meter& b, const double* values, std::size_t n)
{
    // A sound of no rate has no band.
    if (b.rate == 0)
        return;
    b.held.insert(b.held.end(), values, values + n);
    b.taken += n;
    if (b.taken < block)
        return;
    const blocks& f = full_blocks();
    b.re.resize(block);
    b.im.resize(block);
    std::uint64_t last = b.base;
    for (; b.next + block <= b.taken; b.next += block / 2) {
        add_block(b, f.t, f.window, b.held.data() + (b.next - b.base), block);
        last = b.next;
    }
    // The values before the last block are done with: the sound's last
    // block begins at or after it.
    if (last - b.base >= block) {
        b.held.erase(b.held.begin(), b.held.begin() + static_cast<std::ptrdiff_t>(last - b.base));
        b.base = last;
    }
}

double end_band(band_meter& b)
{
    const std::uint64_t n = b.taken;
    if (n == 0 || b.rate == 0)
        return 0;
    if (n < block) {
        // A short sound is one block of its own length, padded: a block
        // cut short would spread its edge over every bin.
        std::size_t size = 16;
        while (size < n)
            size <<= 1;
        const blocks s = {make_transform(size), hann(static_cast<std::size_t>(n))};
        b.re.assign(size, 0.0);
        b.im.assign(size, 0.0);
        window_block(b.held.data(), static_cast<std::size_t>(n), s.window, b.re);
        return pair_power(s.t, b.re, b.im, b.rate);
    }
    // The last block ends with the sound.
    const blocks& f = full_blocks();
    if (b.next - block / 2 + block < n)
        add_block(b, f.t, f.window, b.held.data() + (n - block - b.base), block);
    if (b.paired) {
        std::fill(b.im.begin(), b.im.end(), 0.0);
        b.power += pair_power(f.t, b.re, b.im, b.rate);
        b.paired = false;
    }
    return b.power;
}

double snr_of(double signal, double noise)
{
    if (signal == 0)
        return std::nan("");
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

double band_snr(const std::vector<double>& before, const std::vector<double>& played, std::uint32_t rate)
{
    band_meter signal, noise;
    begin_band(signal, rate);
    begin_band(noise, rate);
    add_band(signal, before.data(), before.size());
    std::vector<double> d(before.size());
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = played[i] - before[i];
    add_band(noise, d.data(), d.size());
    const double s = end_band(signal);
    return snr_of(s, s == 0 ? 0 : end_band(noise));
}

void begin_pause(pause_meter& m, std::uint32_t rate)
{
    m = pause_meter();
    // Room for a window's values as they come, not for the window a rate
    // field names.
    m.window = std::max<std::size_t>(rate / 50, 1);
}

void add_pause(pause_meter& m, const double* before, const double* played, std::size_t n)
{
    const double quiet = 32768 * std::pow(10.0, -80.0 / 20);
    const std::size_t w = m.window;
    for (std::size_t i = 0; i < n; ++i) {
        m.before += before[i] * before[i];
        m.played.push_back(played[i]);
        if (m.played.size() < w)
            continue;
        if (std::sqrt(m.before / static_cast<double>(w)) < quiet) {
            double mean = 0;
            for (double p : m.played)
                mean += p;
            mean /= static_cast<double>(w);
            double p = 0;
            for (double v : m.played)
                p += (v - mean) * (v - mean);
            m.loudest = std::max(m.loudest, std::sqrt(p / static_cast<double>(w)));
        }
        m.played.clear();
        m.before = 0;
    }
}

double end_pause(const pause_meter& m)
{
    if (m.loudest < 0)
        return std::nan("");
    return std::max(-120.0, 20 * std::log10(std::max(m.loudest, 1e-12) / 32768));
}

double loudest_pause(const std::vector<double>& before, const std::vector<double>& played, std::uint32_t rate)
{
    pause_meter m;
    begin_pause(m, rate);
    add_pause(m, before.data(), played.data(), before.size());
    return end_pause(m);
}
