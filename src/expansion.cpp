// Codes back to samples: the expansion table and the loop that applies it.
#include "expansion.h"

#include <algorithm>
#include <cmath>

#include "byte_order.h"

namespace {

// Codes 0x80 and above stand for zero and positive values in both coders.
bool non_negative_side(int code)
{
    return code >= 0x80;
}

}  // namespace

void build_expansion(expansion& table, coder coding, std::int32_t peak)
{
    // The range of 16-bit values behind each code.  The coders are
    // monotonic in the value on each side of zero, so each range is whole.
    // Only values a 16-bit sample can hold are taken: 32768 is left out.
    // Nor are values beyond the peak level: they are clipped onto the top
    // codes, which must play at the peak level, not at the middle of all
    // that was clipped.
    std::int32_t lo[256] = {}, hi[256] = {};
    bool given[256] = {};
    for_each_code_run(coding, peak, false, [&](std::int32_t first, std::int32_t last, unsigned char code) {
        first = std::max(first, -peak);
        last = std::min(last, peak);
        if (first > last)
            return;
        if (!given[code]) {
            given[code] = true;
            lo[code] = first;
        }
        hi[code] = last;
    });
    std::int32_t middle[256] = {};
    for (int c = 0; c < 256; ++c)
        if (given[c])
            middle[c] = (lo[c] + hi[c]) / 2;  // toward zero: both sides alike
    auto magnitude = [&](int code) { return middle[code] < 0 ? -middle[code] : middle[code]; };

    // Each side of zero: codes first..last.  The value 0 gives a code
    // with the sign bit set in both coders, so the non-negative side
    // always has one; at a peak level far above the 16-bit range the
    // linear coder gives no negative code at all.
    for (int c = 0; c < 256; ++c) {
        const int first = non_negative_side(c) ? 0x80 : 0x00;
        const int last = first + 0x7F;
        int source = -1;
        // The nearest code given on the same side; on a tie, the one that
        // expands nearer zero.
        for (int d = 0; source < 0 && d <= 0x7F; ++d) {
            bool below = c - d >= first && given[c - d];
            bool above = c + d <= last && given[c + d];
            if (below && above)
                source = magnitude(c - d) <= magnitude(c + d) ? c - d : c + d;
            else if (below)
                source = c - d;
            else if (above)
                source = c + d;
        }
        // None on this side: the given code of the other side nearest to it.
        if (source < 0) {
            if (first == 0x00)
                for (int k = 0x80; source < 0 && k <= 0xFF; ++k)
                    source = given[k] ? k : -1;
            else
                for (int k = 0x7F; source < 0 && k >= 0x00; --k)
                    source = given[k] ? k : -1;
        }
        table.sample[c] = static_cast<std::int16_t>(middle[source]);
    }
}

std::uint64_t expand_codes(reader& in, writer& out, const expansion& table, std::uint64_t limit,
                           int sample_bytes)
{
    // Two output bytes per code of a block: room for them leaves a page.
    const std::size_t block = std::min(stream_buffer_size / 4, (out.cap - stream_page) / 2);
    std::uint64_t done = 0;
    while (done < limit) {
        std::size_t n = fill(in, 1);
        if (n == 0)
            break;
        n = std::min<std::uint64_t>({n, block, limit - done});
        unsigned char* p = room(out, 2 * n);
        if (!p)
            break;
        const unsigned char* c = in.buf + in.pos;
        if (sample_bytes == 1) {
            for (std::size_t k = 0; k < n; ++k)
                p[k] = static_cast<unsigned char>(table.sample[c[k]]);
        } else {
            for (std::size_t k = 0; k < n; ++k)
                store_le16(p + 2 * k, table.sample[c[k]]);
        }
        advance(in, n);
        commit(out, static_cast<std::size_t>(sample_bytes) * n);
        done += n;
    }
    return done;
}

long table_value(const expansion& table, int code, int bits, int levels)
{
    const long v = table.sample[code];
    if (levels > 0)  // rounded, silence at the middle
        return ((v + 32768) * levels + 32768) / 65536;
    return bits ? (v + 32768) >> (16 - bits) : v;
}

double dac_value(const expansion& table, int code, int bits, int levels)
{
    const long level = table_value(table, code, bits, levels);
    return levels ? static_cast<double>(level) * 65536 / levels - 32768
           : bits ? static_cast<double>(level) * (1 << (16 - bits)) - 32768
                  : static_cast<double>(level);
}

int dac_sample_bits(int bits, int levels)
{
    return levels == 0 && bits >= 1 && bits <= 8 ? 8 : 16;
}

void build_dac_samples(expansion& samples, const expansion& table, int bits, int levels)
{
    for (int c = 0; c < 256; ++c) {
        if (dac_sample_bits(bits, levels) == 8) {
            samples.sample[c] = static_cast<std::int16_t>(table_value(table, c, bits, 0) << (8 - bits));
            continue;
        }
        const double v = std::round(dac_value(table, c, bits, levels));
        samples.sample[c] = static_cast<std::int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    }
}
