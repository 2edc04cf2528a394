// Codes to the samples of a WAVE file, and the decoding table as C source.
#include "expand/table.h"

#include <algorithm>

#include "core/byte_order.h"
#include "emit/c_text.h"

// Turns code bytes into WAVE sample data or into C source text. The two expanding functions share
// a loop: take what fill has buffered, cut it to the block and the limit, write samples straight
// into the space room gives, then advance the reader and commit the writer by what was used. One
// looks each code up in a table, the other runs a coder's decode with a state. Both return less
// than limit when fill or room gives nothing. The two source functions only build a string and
// touch no stream.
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
        // Room is asked for at two bytes a code in either width, and commit takes only what was
        // filled: 100 codes as single bytes reserve 200 and commit 100.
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

// Here limit and the result count samples, not code bytes as in expand_codes: with 4-bit codes one
// byte gives two.
std::uint64_t expand_stepped(reader& in, writer& out, const codec& c, std::int32_t peak, const dac& d,
                             std::uint32_t state, std::uint64_t limit)
{
    const int per_byte = 8 / c.bits, sample_bytes = dac_sample_bits(d) / 8;
    // Bytes of a block whose samples fit the writer with a page to spare.
    constexpr std::size_t block = 4096;
    const std::size_t bytes = std::min(block, (out.cap - stream_page) / (static_cast<std::size_t>(per_byte) * 2));
    // Sized for the worst case, 1-bit codes at eight samples a byte; that puts 64 KiB on the
    // stack.
    std::int16_t samples[block * 8];
    std::uint64_t done = 0;
    while (done < limit) {
        std::size_t n = std::min(fill(in, 1), bytes);
        if (n == 0)
            break;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n * per_byte, limit - done));
        // Bytes are rounded up to cover the samples. With 4-bit codes and 5 samples left, count is
        // 5 and 3 bytes are taken, the last one half used. Only the limit can cut a byte so; other
        // rounds end on a whole byte, where the next one starts.
        n = (count + per_byte - 1) / per_byte;
        unsigned char* p = room(out, 2 * count);
        if (!p)
            break;
        c.decode(c, in.buf + in.pos, count, peak, d, samples, state);
        for (std::size_t k = 0; k < count; ++k) {
            const std::int16_t v = dac_wave_sample(d, samples[k]);
            if (sample_bytes == 1)
                p[k] = static_cast<unsigned char>(v);
            else
                store_le16(p + 2 * k, v);
        }
        advance(in, n);
        commit(out, static_cast<std::size_t>(sample_bytes) * count);
        done += count;
    }
    return done;
}

std::string decoder_source(const codec& c, std::int32_t peak, const dac& d, const std::string& name)
{
    // The coder supplies its own pieces of C, already carrying the name and the DAC; the text
    // below only sets them into a common frame.
    const c_decoder e = c.chip(c, {name, d, peak});
    const std::string type = dac_c_type(d), n = name;
    // The pieces depend on their places: e.start runs in _play once codes and left are set, with s
    // and p in scope, and e.step ends _next, so it has to return the level itself. One #ifndef
    // covers three macros, so whoever defines _STORAGE must define both _READ_ macros too. _next
    // counts left down first; called at 0, it would wrap to 4294967295.
    std::string s = "/* The decoder for Kestrel codes, written by\n   kestrel-expand -t " + std::string(c.option) +
                    " -p " + std::to_string(peak) + (d.bits ? " -b " + std::to_string(d.bits) : "") +
                    (d.levels ? " --levels " + std::to_string(d.levels) : "") +
                    (name != "kestrel_expand" ? " -n " + name : "") + "\n     coder:      " + c.title +
                    "\n     peak level: " + std::to_string(peak) + "\n     values:     " + type + ", levels" +
                    dac_named(d) + "\n   " + n + "_play(&player, codes, length, start) starts a sound of length\n"
                    "   samples, its codes at codes, its decoder at start; while player.left > 0,\n   " + n +
                    "_next(&player) gives the level of its next sample.  Define " + n + "_STORAGE,\n   " + n +
                    "_READ_BYTE and " + n + "_READ_WORD first for codes in another memory. */\n"
                    "#include <stdint.h>\n\n#ifndef " + n + "_STORAGE\n#define " + n + "_STORAGE\n#define " + n +
                    "_READ_BYTE(p) (*(const uint8_t*)(p))\n#define " + n + "_READ_WORD(p) (*(const uint16_t*)(p))\n"
                    "#endif\n" + e.declarations + e.definitions + "\nstruct " + n + "_sound {\n"
                    "    const uint8_t* codes;\n    uint32_t length;\n    uint32_t start;\n};\n\nstruct " + n +
                    "_player {\n    const uint8_t* codes;    /* the next code */\n"
                    "    uint32_t left;           /* samples still to play */\n" + e.state + "};\n\n" + e.functions +
                    "static inline void " + n + "_play(struct " + n + "_player* p, const uint8_t* codes, uint32_t length, "
                    "uint32_t start)\n{\n    struct " + n + "_sound s;\n    s.codes = codes;\n    s.length = length;\n"
                    "    s.start = start;\n    p->codes = s.codes;\n    p->left = s.length;\n" + e.start + "}\n\n"
                    "static inline " + type + " " + n + "_next(struct " + n + "_player* p)\n{\n    --p->left;\n" +
                    e.step + "}\n";
    return s;
}

std::string table_source(const codec& c, std::int32_t peak, const dac& d, const std::string& name)
{
    const int bits = d.bits, levels = d.levels;
    const char* type = dac_c_type(d);
    // Whether the levels fit a byte. A levels count takes precedence over bits; with neither set
    // the values are signed 16-bit and not small.
    const bool small = levels > 0 ? levels <= 255 : bits >= 1 && bits <= 8;
    const int per_line = small ? 16 : 8;
    // Characters of the widest value: 3 for 255, 5 for 65535, 6 for -32768 with its sign.
    const int width = levels > 0 ? (small ? 3 : 5) : bits == 0 ? 6 : bits <= 8 ? 3 : 5;
    std::string values = "signed 16-bit samples, silence at 0";
    // Eight and eleven are the numbers up to 16 that take "an". For 8 bits the text says 0 to 255,
    // silence at 128.
    if (bits)
        values = std::string(bits == 8 || bits == 11 ? "levels for an " : "levels for a ") +
                 std::to_string(bits) + "-bit DAC or PWM, 0 to " + std::to_string((1u << bits) - 1) +
                 ", silence at " + std::to_string(1u << (bits - 1));
    // Comes after the bits case so that it replaces that text when both are set. Silence is half
    // the count, rounded up: 50 for 100, 128 for 255.
    if (levels > 0)
        values = "levels for a PWM counting to " + std::to_string(levels) + ", 0 to " + std::to_string(levels) +
                 ", silence at " + std::to_string((levels + 1) / 2);

    std::string s;
    s += "/* The decoding table for Kestrel codes, written by\n";
    // Repeats the options that make this table again; an empty option adds no stray space, and the
    // default name is left out.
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
    // A long holds both ends of what the levels can be, -32768 and 65535.
    long table[256];
    decoding_levels(c, peak, d, table);
    append_rows(s, 256, {per_line, width, true}, [&](std::size_t k) { return table[k]; });
    s += "};\n";
    return s;
}

