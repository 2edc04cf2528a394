// C text: identifiers and the names they may not take, escapes, and rows
// of array values.
#include "emit/c_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

// A bank holds a cell for every code: written by hand, not by printf, a
// row opening after a newline and four spaces, each cell " 0xHH," but a
// row's first, which has no space.
void append_hex_cells(std::string& s, std::size_t first, const unsigned char* bytes, std::size_t n, int per_line)
{
    static const char digits[] = "0123456789abcdef";
    const auto line = static_cast<std::size_t>(per_line);
    const std::size_t rows = (first + n + line - 1) / line - (first + line - 1) / line;
    const std::size_t at = s.size();
    s.resize(at + n * 6 + rows * 4);
    char* p = &s[at];
    for (std::size_t i = 0; i < n; ++i) {
        if ((first + i) % line == 0) {
            const char open[5] = {'\n', ' ', ' ', ' ', ' '};
            std::memcpy(p, open, 5);
            p += 5;
        } else {
            *p++ = ' ';
        }
        const char cell[5] = {'0', 'x', digits[bytes[i] >> 4], digits[bytes[i] & 15], ','};
        std::memcpy(p, cell, 5);
        p += 5;
    }
}

void append_row_cell(std::string& s, std::size_t i, long value, const row_style& style)
{
    const auto per_line = static_cast<std::size_t>(style.per_line);
    char cell[48];
    if (style.index_comments) {
        if (i % per_line == 0) {
            std::snprintf(cell, sizeof cell, "    /* 0x%02X */", static_cast<unsigned>(i));
            s += cell;
        }
        std::snprintf(cell, sizeof cell, " %*ld,", style.width, value);
        s += cell;
        if (i % per_line == per_line - 1)
            s += "\n";
        return;
    }
    if (style.hex) {
        const auto byte = static_cast<unsigned char>(value);
        append_hex_cells(s, i, &byte, 1, style.per_line);
        return;
    }
    s += i % per_line ? " " : "\n    ";
    const std::to_chars_result r = std::to_chars(cell, cell + sizeof cell, value);
    *r.ptr = ',';
    s.append(cell, static_cast<std::size_t>(r.ptr + 1 - cell));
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

namespace {

bool starts_with(const std::string& name, const char* head)
{
    return name.compare(0, std::strlen(head), head) == 0;
}

bool ends_with(const std::string& name, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
}

}  // namespace

// Whether an identifier is taken where the generated C is included: a
// keyword of C (to C23) or C++ (to C++20), main, a name reserved to the
// implementation, or one that <stdint.h>, <stddef.h> or <limits.h>
// declare or reserve, C23's among them: the int*_t and uint*_t type
// names, the INT*/UINT* macros ending in _MAX, _MIN, _C or _WIDTH, and the
// headers' other names; or, since a bank's header includes <avr/pgmspace.h>
// on an AVR, a name avr-libc defines or declares there (SPM_PAGESIZE, a
// vector's TIMER1_COMPA_vect, memcpy_P).  Each is checked on the whole
// identifier: bank_t and bank_C are free.
bool reserved_name(const std::string& name)
{
    static const char* const avr[] = {
#include "emit/avr_names.inc"
    };
    if (std::binary_search(std::begin(avr), std::end(avr), name.c_str(),
                           [](const char* a, const char* b) { return std::strcmp(a, b) < 0; }))
        return true;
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
        // the program's entry
        "main",
        // <stddef.h>
        "NULL", "offsetof", "ptrdiff_t", "size_t", "max_align_t", "nullptr_t", "unreachable",
        // <stdint.h>'s names that no pattern below covers
        "PTRDIFF_MIN", "PTRDIFF_MAX", "PTRDIFF_WIDTH", "SIG_ATOMIC_MIN", "SIG_ATOMIC_MAX",
        "SIG_ATOMIC_WIDTH", "SIZE_MAX", "SIZE_WIDTH", "WCHAR_MIN", "WCHAR_MAX", "WCHAR_WIDTH",
        "WINT_MIN", "WINT_MAX", "WINT_WIDTH",
        // <limits.h>
        "CHAR_BIT", "SCHAR_MIN", "SCHAR_MAX", "UCHAR_MAX", "CHAR_MIN", "CHAR_MAX", "MB_LEN_MAX",
        "SHRT_MIN", "SHRT_MAX", "USHRT_MAX", "LONG_MIN", "LONG_MAX", "ULONG_MAX", "LLONG_MIN",
        "LLONG_MAX", "ULLONG_MAX", "BOOL_MAX", "BOOL_WIDTH", "CHAR_WIDTH", "SCHAR_WIDTH",
        "UCHAR_WIDTH", "SHRT_WIDTH", "USHRT_WIDTH", "LONG_WIDTH", "ULONG_WIDTH", "LLONG_WIDTH",
        "ULLONG_WIDTH", "BITINT_MAXWIDTH"};
    for (const char* k : taken)
        if (name == k)
            return true;
    // <stdint.h>, now and in the names it reserves for later.
    if ((starts_with(name, "int") || starts_with(name, "uint")) && ends_with(name, "_t"))
        return true;
    if ((starts_with(name, "INT") || starts_with(name, "UINT")) &&
        (ends_with(name, "_MAX") || ends_with(name, "_MIN") || ends_with(name, "_C") || ends_with(name, "_WIDTH")))
        return true;
    return name.find("__") != std::string::npos || (name[0] == '_' && name[1] >= 'A' && name[1] <= 'Z');
}

std::string c_string(const std::string& bytes)
{
    std::string s;
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\' || c == '?') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            // Three digits always: a digit after the escape is not taken into it.
            const char octal[5] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                   static_cast<char>('0' + (c & 7)), 0};
            s += octal;
        }
    }
    return s;
}

std::string c_char(char byte)
{
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\'' || c == '\\')
        return std::string("'\\") + static_cast<char>(c) + "'";
    if (c >= 0x20 && c < 0x7F)
        return std::string("'") + static_cast<char>(c) + "'";
    const char octal[7] = {'\'', '\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                           static_cast<char>('0' + (c & 7)), '\'', 0};
    return octal;
}

std::string c_comment(const std::string& bytes)
{
    std::string s;
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           (c != 0 && std::strchr(" ._,:;+=@%~!#$&'()[]{}^-/<>|`", c));
        if (plain) {
            s += static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            const char hex[5] = {'\\', 'x', digits[c >> 4], digits[c & 15], 0};
            s += hex;
        }
    }
    return s;
}
