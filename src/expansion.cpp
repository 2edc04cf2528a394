#include "expansion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    std::int32_t lo[256] = {}, hi[256] = {};
    bool given[256] = {};
    for_each_code_run(coding, peak, false, [&](std::int32_t first, std::int32_t last, unsigned char code) {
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

std::uint64_t expand_codes(reader& in, writer& out, const expansion& table, std::uint64_t limit)
{
    // Two output bytes per code of a block: room for them leaves a page.
    constexpr std::size_t block = stream_buffer_size / 4;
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
        for (std::size_t k = 0; k < n; ++k) {
            store_le16(p + 2 * k, table.sample[c[k]]);
        }
        advance(in, n);
        commit(out, 2 * n);
        done += n;
    }
    return done;
}

const char* table_type(int bits)
{
    return bits == 0 ? "int16_t" : bits <= 8 ? "uint8_t" : "uint16_t";
}

long table_value(const expansion& table, int code, int bits)
{
    const long v = table.sample[code];
    return bits ? (v + 32768) >> (16 - bits) : v;
}

std::string table_source(const expansion& table, coder coding, std::int32_t peak, int bits,
                         const std::string& name)
{
    const char* type = table_type(bits);
    const int per_line = bits >= 1 && bits <= 8 ? 16 : 8;
    const int width = bits == 0 ? 6 : bits <= 8 ? 3 : 5;
    const std::string coder_name = coding == coder::u255law ? "mu-law (mu = 255)" : "linear offset binary";
    std::string values = "signed 16-bit samples, silence at 0";
    if (bits)
        values = std::string(bits == 8 || bits == 11 ? "levels for an " : "levels for a ") +
                 std::to_string(bits) + "-bit DAC or PWM, 0 to " + std::to_string((1u << bits) - 1) +
                 ", silence at " + std::to_string(1u << (bits - 1));

    std::string s;
    s += "/* The decoding table for Kestrel codes, written by\n";
    s += "   kestrel-expand -t" + std::string(coding == coder::u255law ? "" : " -l") + " -p " + std::to_string(peak) +
         (bits ? " -b " + std::to_string(bits) : "") + (name != "kestrel_expand" ? " -n " + name : "") +
         "\n";
    s += "     coder:      " + coder_name + "\n";
    s += "     peak level: " + std::to_string(peak) + "\n";
    s += "     values:     " + values + "\n";
    s += "   Index it with a code byte.  To play a code file, write\n";
    s += "     " + name + "[code]\n";
    s += "   to the output for each code byte in turn, at the rate the codes were\n";
    s += "   made for: the input's sample rate divided by kestrel's averaging factor. */\n";
    s += "#include <stdint.h>\n\n";
    s += "static const " + std::string(type) + " " + name + "[256] = {\n";
    char cell[32];
    for (int c = 0; c < 256; ++c) {
        if (c % per_line == 0) {
            std::snprintf(cell, sizeof cell, "    /* 0x%02X */", c);
            s += cell;
        }
        std::snprintf(cell, sizeof cell, " %*ld,", width, table_value(table, c, bits));
        s += cell;
        if (c % per_line == per_line - 1)
            s += "\n";
    }
    s += "};\n";
    return s;
}

// A C identifier.
bool c_identifier(const char* name)
{
    auto letter = [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(name[0]))
        return false;
    for (const char* p = name; *p; ++p)
        if (!letter(*p) && !(*p >= '0' && *p <= '9'))
            return false;
    return true;
}

// Whether an identifier is taken where the table is included: a keyword of
// C or C++, main, a name reserved to the implementation, or one that
// <stdint.h>, <stddef.h> or <limits.h> may define (the int*_t family and
// every other name ending in _t, the *_MAX, *_MIN and *_C macros, NULL,
// offsetof, CHAR_BIT).
bool reserved_name(const std::string& name)
{
    static const char* const taken[] = {
        // C
        "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else",
        "enum", "extern", "float", "for", "goto", "if", "inline", "int", "long", "register",
        "restrict", "return", "short", "signed", "sizeof", "static", "struct", "switch", "typedef",
        "union", "unsigned", "void", "volatile", "while", "bool", "true", "false", "alignas",
        "alignof", "constexpr", "nullptr", "static_assert", "thread_local", "typeof",
        "typeof_unqual",
        // C++ besides
        "and", "and_eq", "asm", "bitand", "bitor", "catch", "char8_t", "char16_t", "char32_t",
        "class", "compl", "concept", "consteval", "constinit", "const_cast", "co_await",
        "co_return", "co_yield", "decltype", "delete", "dynamic_cast", "explicit", "export",
        "friend", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "operator", "or",
        "or_eq", "private", "protected", "public", "reinterpret_cast", "requires", "static_cast",
        "template", "this", "throw", "try", "typeid", "typename", "using", "virtual", "wchar_t",
        "xor", "xor_eq",
        // the program's entry, and the headers' names without a pattern
        "main", "NULL", "offsetof", "CHAR_BIT"};
    for (const char* k : taken)
        if (name == k)
            return true;
    auto ends_with = [&](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
    };
    if (ends_with("_t") || ends_with("_MAX") || ends_with("_MIN") || ends_with("_C"))
        return true;
    return name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'));
}
