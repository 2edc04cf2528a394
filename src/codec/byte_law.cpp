// The byte laws' expansion, and their side of the coder interface: codes
// through a table of every value, samples through a table of every code.
#include "codec/byte_law.h"

#include <algorithm>

#include "emit/c_text.h"

namespace {

// Codes 0x80 and above stand for zero and positive values in both laws.
bool non_negative_side(int code)
{
    return code >= 0x80;
}

// The tables of a law at a peak level, kept for the next sound: a bank's
// sounds share their levels but with -f, and every coder is measured on
// each, at the bank's level and at the sound's own.  The most recently
// used are kept; the expansions are made only when a decoder asks.  Each
// thread keeps its own, so that sounds are coded on several at once with
// nothing shared.
struct law_tables {
    byte_law law = nullptr;
    std::int32_t peak = 0;
    unsigned long used = 0;           // when last asked for
    std::vector<unsigned char> code;  // of every value from -32768 to 32768, at v + 32768
    bool expanded = false;
    expansion samples;                // the expansion
    expansion played;                 // what a DAC is sent: the zero codes at 0
};

law_tables& tables_of(byte_law law, std::int32_t peak)
{
    static thread_local law_tables kept[8];
    static thread_local unsigned long clock = 0;
    law_tables* oldest = &kept[0];
    for (law_tables& t : kept) {
        if (t.law == law && t.peak == peak) {
            t.used = ++clock;
            return t;
        }
        if (t.used < oldest->used)
            oldest = &t;
    }
    law_tables& t = *oldest;
    t.law = law;
    t.peak = peak;
    t.used = ++clock;
    t.expanded = false;
    // The law is taken a few times a code instead of once a value.
    t.code.assign(65537, 0);
    for_each_code_run(law, peak, false, [&](std::int32_t first, std::int32_t last, unsigned char k) {
        std::fill(t.code.begin() + (first + 32768), t.code.begin() + (last + 32768) + 1, k);
    });
    t.code[65536] = static_cast<unsigned char>(law(32768, peak));
    return t;
}

const law_tables& expanded_tables_of(byte_law law, std::int32_t peak)
{
    law_tables& t = tables_of(law, peak);
    if (!t.expanded) {
        build_expansion(t.samples, law, peak);
        t.played = t.samples;
        t.played.sample[t.code[32768]] = 0;      // the code of 0
        t.played.sample[t.code[32768 - 1]] = 0;  // the code of -1
        t.expanded = true;
    }
    return t;
}

}  // namespace

void build_expansion(expansion& table, byte_law law, std::int32_t peak)
{
    // The range of 16-bit values behind each code.  The coders are
    // monotonic in the value on each side of zero, so each range is whole.
    // Only values a 16-bit sample can hold are taken: 32768 is left out.
    // Nor are values beyond the peak level: they are clipped onto the top
    // codes, which must play at the peak level, not at the middle of all
    // that was clipped.
    std::int32_t lo[256] = {}, hi[256] = {};
    bool given[256] = {};
    for_each_code_run(law, peak, false, [&](std::int32_t first, std::int32_t last, unsigned char code) {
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

void dac_expansion(expansion& table, byte_law law, std::int32_t peak, const dac& d)
{
    const law_tables& t = expanded_tables_of(law, peak);
    table = d.bits || d.levels ? t.played : t.samples;
}

void decoding_levels(const codec& c, std::int32_t peak, const dac& d, long levels[256])
{
    expansion table;
    dac_expansion(table, c.table, peak, d);
    for (int k = 0; k < 256; ++k)
        levels[k] = dac_level(d, table.sample[k]);
}

void byte_law_encode(const codec& c, const std::int32_t* values, std::size_t n, bool, const encode_request& r,
                     encode_state&, std::vector<unsigned char>& bytes)
{
    const std::vector<unsigned char>& code = tables_of(c.law, r.peak).code;
    const std::size_t at = bytes.size();
    bytes.resize(at + n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[at + i] = code[static_cast<std::size_t>(values[i] + 32768)];
}

void byte_law_decode(const codec& c, const unsigned char* bytes, std::size_t n, std::int32_t peak, const dac& out,
                     std::int16_t* samples, std::uint32_t&)
{
    const law_tables& t = expanded_tables_of(c.table, peak);
    const expansion& table = out.bits || out.levels ? t.played : t.samples;
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = table.sample[bytes[i]];
}

c_decoder byte_law_chip(const codec& c, const c_request& r)
{
    const std::string& p = r.prefix;
    const std::string type = dac_c_type(r.out);
    const bool words = type != "uint8_t";
    const std::string table = p + "_expand";
    c_decoder d;
    d.declarations = "\n/* The level of each code: " + table + "[code], for the DAC or PWM" +
                     dac_named(r.out) +
                     ". */\nextern " + p + "_STORAGE const " + type + " " + table + "[256];\n\n";
    d.functions = "static inline " + type + " " + p + "_level(uint8_t code)\n{\n    return (" + type + ")" + p +
                  "_READ_" + (words ? "WORD" : "BYTE") + "(&" + table + "[code]);\n}\n\n";
    d.step = "    return " + p + "_level(" + p + "_READ_BYTE(p->codes++));\n";
    long levels[256];
    decoding_levels(c, r.peak, r.out, levels);
    d.definitions = "\n" + p + "_STORAGE const " + type + " " + table + "[256] = {";
    append_rows(d.definitions, 256, {}, [&](std::size_t k) { return levels[k]; });
    d.definitions += "\n};\n";
    d.bytes = 256 * (words ? 2 : 1);
    return d;
}
