// Codes to the samples of a WAVE file, and the decoding table as C source.
#include "expand/table.h"

#include <algorithm>

#include "core/byte_order.h"
#include "emit/c_text.h"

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

std::string table_source(const codec& c, std::int32_t peak, const dac& d, const std::string& name)
{
    const int bits = d.bits, levels = d.levels;
    const char* type = dac_c_type(d);
    const bool small = levels > 0 ? levels <= 255 : bits >= 1 && bits <= 8;
    const int per_line = small ? 16 : 8;
    const int width = levels > 0 ? (small ? 3 : 5) : bits == 0 ? 6 : bits <= 8 ? 3 : 5;
    std::string values = "signed 16-bit samples, silence at 0";
    if (bits)
        values = std::string(bits == 8 || bits == 11 ? "levels for an " : "levels for a ") +
                 std::to_string(bits) + "-bit DAC or PWM, 0 to " + std::to_string((1u << bits) - 1) +
                 ", silence at " + std::to_string(1u << (bits - 1));
    if (levels > 0)
        values = "levels for a PWM counting to " + std::to_string(levels) + ", 0 to " + std::to_string(levels) +
                 ", silence at " + std::to_string((levels + 1) / 2);

    std::string s;
    s += "/* The decoding table for Kestrel codes, written by\n";
    s += "   kestrel-expand -t" + (*c.option ? " " + std::string(c.option) : std::string()) + " -p " + std::to_string(peak) +
         (bits ? " -b " + std::to_string(bits) : "") + (levels ? " --levels " + std::to_string(levels) : "") +
         (name != "kestrel_expand" ? " -n " + name : "") +
         "\n";
    s += "     coder:      " + std::string(c.title) + "\n";
    s += "     peak level: " + std::to_string(peak) + "\n";
    s += "     values:     " + values + "\n";
    s += "   Index it with a code byte.  To play a code file, write\n";
    s += "     " + name + "[code]\n";
    s += "   to the output for each code byte in turn, at the rate the codes were\n";
    s += "   made for: the input's sample rate divided by kestrel's averaging factor. */\n";
    s += "#include <stdint.h>\n\n";
    s += "static const " + std::string(type) + " " + name + "[256] = {\n";
    long table[256];
    decoding_levels(c, peak, d, table);
    append_rows(s, 256, {per_line, width, true}, [&](std::size_t k) { return table[k]; });
    s += "};\n";
    return s;
}

