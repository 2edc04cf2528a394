// C text as the programs write it: identifiers and the names they may not
// take, bytes as a string literal or a comment, and the rows of an array's
// values.  It knows no coder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>


// How the values of an array are laid out in rows.
struct row_style {
    int per_line = 16;
    int width = 0;               // with index_comments: each value right-aligned to it
    bool index_comments = false; // each row opens with the index of its first value, ends with a newline
    bool hex = false;            // otherwise, each row after a newline: 0x and two hex digits (0 to 255)
};

// Appends value i (0 to n - 1) of an array in the style's rows.
void append_row_cell(std::string& s, std::size_t i, long value, const row_style& style);

// Appends bytes first to first + n - 1 of an array in hex rows of
// per_line, as append_row_cell writes them, at once: a bank's codes are
// millions of cells.
void append_hex_cells(std::string& s, std::size_t first, const unsigned char* bytes, std::size_t n, int per_line);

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
// __ or begins with _ and a capital, one that <stdint.h>, <stddef.h> or
// <limits.h> may define, C23's *_WIDTH among them, or one avr-libc's
// headers take on an AVR).
bool c_identifier(const char* name);
bool reserved_name(const std::string& name);

// Bytes as the inside of a C string literal that holds exactly them, valid
// in every C and C++ standard: printable ASCII as it is but for " \ and
// ?, which are escaped (no trigraph can form), every other byte as a
// three-digit octal escape.
std::string c_string(const std::string& bytes);

// A byte as a C character constant, valid in every C and C++ standard:
// printable ASCII as it is but for ' and \, which are escaped, every other
// byte as a three-digit octal escape.
std::string c_char(char byte);

// Bytes as the text of a /* */ comment, valid in every standard: letters,
// digits and the printable ASCII that cannot end or open a comment or
// form a trigraph as they are, every other byte as \xHH.
std::string c_comment(const std::string& bytes);
