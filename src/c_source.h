// The C that the programs write: the rules for its names, the decoding
// table as a source of its own, and the rows of an array's values, used by
// kestrel-expand -t and by the sound bank alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "coder.h"
#include "expansion.h"

// The C type of the decoding table's values for a DAC of bits (0: signed
// 16-bit samples).
const char* table_type(int bits, int levels = 0);

// The decoding table as C source: a comment, and a static const array of
// 256 values named name, indexed by the code byte.  With bits 0 the values
// are the signed expansions; with bits 1..16 the unsigned levels of a DAC
// of that width, (expansion + 32768) >> (16 - bits).
std::string table_source(const expansion& table, coder coding, std::int32_t peak, int bits,
                         const std::string& name, int levels = 0);

// How the values of an array are laid out in rows.
struct row_style {
    int per_line = 16;
    int width = 0;               // with index_comments: each value right-aligned to it
    bool index_comments = false; // each row opens with the index of its first value, ends with a newline
    bool hex = false;            // otherwise, each row after a newline: 0x and two hex digits (0 to 255)
};

// Appends value i (0 to n - 1) of an array in the style's rows.
void append_row_cell(std::string& s, std::size_t i, long value, const row_style& style);

template <typename Value>
void append_rows(std::string& s, std::size_t n, const row_style& style, Value value)
{
    s.reserve(s.size() + n * 7);
    for (std::size_t i = 0; i < n; ++i)
        append_row_cell(s, i, static_cast<long>(value(i)), style);
}

// The rules for the names of generated C: a C identifier, and whether one
// is taken where the source is included (a keyword of C or C++ up to C23
// and C++20, main, a name reserved to the implementation: one that holds
// __ or begins with _ and a capital, or one that <stdint.h>, <stddef.h> or
// <limits.h> may define, C23's *_WIDTH among them).
bool c_identifier(const char* name);
bool reserved_name(const std::string& name);

// Bytes as the inside of a C string literal that holds exactly them, valid
// in every C and C++ standard: printable ASCII as it is but for " \ and
// ?, which are escaped (no trigraph can form), every other byte as a
// three-digit octal escape.
std::string c_string(const std::string& bytes);

// Bytes as the text of a /* */ comment, valid in every standard: letters,
// digits and the printable ASCII that cannot end or open a comment or
// form a trigraph as they are, every other byte as \xHH.
std::string c_comment(const std::string& bytes);
