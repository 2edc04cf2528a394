#include "expand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert.h"
#include "main.h"

namespace {

const char* program = "kestrel-expand";

// Codes 0x80 and above stand for zero and positive values in both coders.
bool non_negative_side(int code)
{
    return code >= 0x80;
}

}  // namespace

void build_expansion(expansion& table, bool u255, std::int32_t peak)
{
    // The range of 16-bit values behind each code.  The coders are
    // monotonic in the value on each side of zero, so each range is whole.
    // Only values a 16-bit sample can hold are taken: 32768 is left out.
    std::int32_t lo[256] = {}, hi[256] = {};
    bool given[256] = {};
    for (std::int32_t v = min_value; v < max_value; ++v) {
        int code = u255 ? u255law(v, peak) : linear(v, peak);
        if (!given[code]) {
            given[code] = true;
            lo[code] = v;
        }
        hi[code] = v;
    }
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
            const auto v = static_cast<std::uint16_t>(table.sample[c[k]]);
            p[2 * k] = static_cast<unsigned char>(v);
            p[2 * k + 1] = static_cast<unsigned char>(v >> 8);
        }
        in.pos += n;
        out.len += 2 * n;
        done += n;
    }
    return done;
}

std::string table_source(const expansion& table, bool u255, std::int32_t peak, int bits,
                         const std::string& name)
{
    const char* type = bits == 0 ? "int16_t" : bits <= 8 ? "uint8_t" : "uint16_t";
    const int per_line = bits >= 1 && bits <= 8 ? 16 : 8;
    const int width = bits == 0 ? 6 : bits <= 8 ? 3 : 5;
    const std::string coder = u255 ? "mu-law (mu = 255)" : "linear offset binary";
    std::string values = "signed 16-bit samples, silence at 0";
    if (bits)
        values = std::string(bits == 8 || bits == 11 ? "levels for an " : "levels for a ") +
                 std::to_string(bits) + "-bit DAC or PWM, 0 to " + std::to_string((1u << bits) - 1) +
                 ", silence at " + std::to_string(1u << (bits - 1));

    std::string s;
    s += "/* The decoding table for Kestrel codes, written by\n";
    s += "   kestrel-expand -t" + std::string(u255 ? "" : " -l") + " -p " + std::to_string(peak) +
         (bits ? " -b " + std::to_string(bits) : "") + (name != "kestrel_expand" ? " -n " + name : "") +
         "\n";
    s += "     coder:      " + coder + "\n";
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
        long v = table.sample[c];
        if (bits)
            v = (v + 32768) >> (16 - bits);
        std::snprintf(cell, sizeof cell, " %*ld,", width, v);
        s += cell;
        if (c % per_line == per_line - 1)
            s += "\n";
    }
    s += "};\n";
    return s;
}

namespace {

const char* const usage_text =
    "usage: kestrel-expand [-l] [-p n] [-r rate] [-o out.wav] file.bin ...\n"
    "       kestrel-expand -t [-l] [-p n] [-b bits] [-n name] [-o file]\n"
    "Turns Kestrel code files back into 16-bit mono WAVE files, or, with -t,\n"
    "writes the decoding table a player needs as C source.\n"
    "  -l          the codes are linear offset binary (default: mu-law)\n"
    "  -p n        peak level the codes were made with (default 32768)\n"
    "  -r rate     sample rate of the WAVE file in Hz (default 8000)\n"
    "  -o out.wav  output file, - for standard output (one input only);\n"
    "              default: the input's name with .wav appended\n"
    "  -t          write the decoding table instead; it takes no input file\n"
    "  -b bits     with -t: unsigned levels for a DAC of 1 to 16 bits\n"
    "  -n name     with -t: the name of the array (default kestrel_expand)\n"
    "  -h          print this help\n"
    "An input named - is standard input; it needs -o.\n";

// What the options leave.
struct expand_settings {
    bool u255 = true;              // -l clears it
    std::int32_t peak = 32768;     // -p, read as kestrel reads it
    std::uint32_t rate = 8000;     // -r
    bool rate_given = false;
    const char* output = nullptr;  // -o; nullptr: derived from each input
    bool table = false;            // -t: the decoding table as C source
    int bits = 0;                  // -b: 1..16; 0 for signed samples
    const char* name = nullptr;    // -n: the array's name
};

void complain(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
}

int usage_error(const std::string& what)
{
    complain(what);
    std::fputs(usage_text, stderr);
    return exit_usage;
}

// A decimal number of digits only, 1 to max.
bool parse_count(const char* text, std::uint32_t max, std::uint32_t& out)
{
    if (!*text)
        return false;
    std::uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + static_cast<std::uint64_t>(*p - '0');
        if (v > max)
            return false;
    }
    if (v == 0)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// A name the generated source can declare: a C identifier, not a keyword.
bool c_identifier(const char* name)
{
    static const char* const keywords[] = {
        "auto", "bool", "break", "case", "char", "const", "continue", "default", "do", "double",
        "else", "enum", "extern", "false", "float", "for", "goto", "if", "inline", "int", "long",
        "register", "restrict", "return", "short", "signed", "sizeof", "static", "struct",
        "switch", "true", "typedef", "union", "unsigned", "void", "volatile", "while",
        "alignas", "alignof", "constexpr", "nullptr", "static_assert", "thread_local", "typeof"};
    auto letter = [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(name[0]))
        return false;
    for (const char* p = name; *p; ++p)
        if (!letter(*p) && !(*p >= '0' && *p <= '9'))
            return false;
    for (const char* k : keywords)
        if (std::strcmp(name, k) == 0)
            return false;
    return name[0] != '_' || (name[1] != '_' && !(name[1] >= 'A' && name[1] <= 'Z'));
}

void put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Size fields of a WAVE file written as a stream, before its length is
// known: the largest value, as other tools write to a pipe.
constexpr std::uint32_t streamed_size = 0xFFFFFFFF;

// The canonical 44-byte header of 16-bit mono PCM; data_bytes is
// streamed_size when not known.
void wave_header(unsigned char* h, std::uint32_t rate, std::uint32_t data_bytes)
{
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, data_bytes == streamed_size ? streamed_size : 36 + data_bytes);  // RIFF body
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);        // format chunk size
    put16(h + 20, 1);         // PCM
    put16(h + 22, 1);         // mono
    put32(h + 24, rate);
    put32(h + 28, rate * 2);  // bytes per second
    put16(h + 32, 2);         // block align
    put16(h + 34, 16);        // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

// Where the header of an output on fd starts, when its size fields can be
// written again at the end: a regular file not opened for appending (where
// every write goes to the end); -1 otherwise.
off_t rewritable_at(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_APPEND))
        return -1;
    return lseek(fd, 0, SEEK_CUR);
}

// Writes the two size fields of a header that starts at `at`.
bool rewrite_sizes(int fd, off_t at, std::uint32_t data_bytes)
{
    unsigned char b[4];
    put32(b, 36 + data_bytes);
    if (pwrite(fd, b, 4, at + 4) != 4)
        return false;
    put32(b, data_bytes);
    return pwrite(fd, b, 4, at + 40) == 4;
}

alignas(stream_page) unsigned char in_buffer[stream_buffer_size];
alignas(stream_page) unsigned char out_buffer[stream_buffer_size];

// Did the run put anything on standard output?
bool wrote_stdout = false;

bool expand_file(const char* name, const expand_settings& s, const expansion& table)
{
    const bool from_stdin = std::strcmp(name, "-") == 0;
    const std::string label = from_stdin ? "standard input" : name;
    reader in;
    if (from_stdin) {
        std::setvbuf(stdin, nullptr, _IONBF, 0);
        attach_reader(in, stdin, in_buffer, sizeof in_buffer);
    } else if (!open_reader(in, name, in_buffer, sizeof in_buffer)) {
        complain(label + ": " + std::strerror(errno));
        return false;
    }
    const int in_fd = fileno(in.file);
    struct stat st;
    int bad = fstat(in_fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (bad) {
        complain(label + ": " + std::strerror(bad));
        close_reader(in);
        return false;
    }

    const std::string out_name = s.output ? s.output : std::string(name) + ".wav";
    const bool to_stdout = out_name == "-";
    // Writing would destroy the input or, for a FIFO, never end.
    if (to_stdout ? same_open_file(in_fd, 1) : same_file(in_fd, out_name.c_str())) {
        complain(to_stdout ? "standard output is the input file"
                           : out_name + ": output file is the input file");
        close_reader(in);
        return false;
    }
    // The size of a regular file is known before it is read.
    const bool known = S_ISREG(st.st_mode);
    const std::uint64_t expected = known ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (expected > max_codes) {
        complain(label + ": too long for a WAVE file");
        close_reader(in);
        return false;
    }

    writer out;
    if (to_stdout) {
        wrote_stdout = true;
        attach_writer(out, stdout, out_buffer, sizeof out_buffer);
    } else if (!open_writer(out, out_name.c_str(), out_buffer, sizeof out_buffer)) {
        complain(out_name + ": " + std::strerror(errno));
        close_reader(in);
        return false;
    }
    const int out_fd = fileno(out.file);
    const off_t header_at = rewritable_at(out_fd);

    const std::uint32_t declared = known ? static_cast<std::uint32_t>(2 * expected) : streamed_size;
    unsigned char header[44];
    wave_header(header, s.rate, declared);
    write_bytes(out, header, sizeof header);
    const std::uint64_t taken = expand_codes(in, out, table, max_codes);
    bool ok = true;
    if (std::ferror(in.file)) {
        complain(label + ": " + std::strerror(in.reason ? in.reason : EIO));
        ok = false;
    } else if (!out.error && taken == max_codes && fill(in, 1) > 0) {
        complain(label + ": too long for a WAVE file; the first " + std::to_string(max_codes) +
                 " codes are written");
        ok = false;
    }
    close_reader(in);

    flush_writer(out);
    if (to_stdout && !out.error && std::fflush(stdout) != 0) {
        out.error = true;
        out.reason = errno;
    }
    const auto data_bytes = static_cast<std::uint32_t>(2 * taken);
    if (!out.error && data_bytes != declared) {
        if (header_at >= 0) {
            if (!rewrite_sizes(out_fd, header_at, data_bytes)) {
                out.error = true;
                out.reason = errno;
            }
        } else if (known) {
            // The file changed while it was read, and the header can't follow.
            complain(label + ": changed size while it was read; the header of " +
                     (to_stdout ? std::string("standard output") : out_name) + " is wrong");
            ok = false;
        }
    }
    if (to_stdout) {
        if (out.error)
            stdout_failed(out.reason);  // reported once, at the end of the run
    } else if (!close_writer(out)) {
        complain(out_name + ": write error");
    }
    return ok && !out.error;
}

// -t: the decoding table to standard output or to the -o file.
bool write_table(const expand_settings& s, const expansion& table)
{
    const std::string source = table_source(table, s.u255, s.peak, s.bits,
                                            s.name ? s.name : "kestrel_expand");
    if (!s.output || std::strcmp(s.output, "-") == 0) {
        wrote_stdout = true;
        std::fputs(source.c_str(), stdout);
        return true;  // checked with the rest of standard output
    }
    std::FILE* f = std::fopen(s.output, "w");
    if (!f) {
        complain(std::string(s.output) + ": " + std::strerror(errno));
        return false;
    }
    bool ok = std::fputs(source.c_str(), f) >= 0 && std::fflush(f) == 0;
    int reason = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (!ok)
        complain(std::string(s.output) + ": " + std::strerror(reason));
    return ok;
}

int run(int argc, char** argv)
{
    expand_settings s;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0')
            break;  // a file name, or - itself
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        for (const char* p = arg + 1; *p; ++p) {
            char option = *p;
            if (option == 'h') {
                wrote_stdout = true;
                std::fputs(usage_text, stdout);
                return exit_ok;
            }
            if (option == 'l') {
                s.u255 = false;
                continue;
            }
            if (option == 't') {
                s.table = true;
                continue;
            }
            if (!std::strchr("probn", option))
                return usage_error(std::string("unknown option -") + option);
            // The value is the rest of this argument, or the next one.
            const char* value = p[1] ? p + 1 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!value)
                return usage_error(std::string("option -") + option + " needs a value");
            std::uint32_t n = 0;
            if (option == 'p') {
                s.peak = peak_level_of(parse_number(value));
            } else if (option == 'r') {
                // So that the bytes per second of 16-bit mono fit the header.
                if (!parse_count(value, 2147483647u, s.rate))
                    return usage_error(std::string("bad sample rate: ") + value);
                s.rate_given = true;
            } else if (option == 'b') {
                if (!parse_count(value, 16, n))
                    return usage_error(std::string("bad number of bits (1 to 16): ") + value);
                s.bits = static_cast<int>(n);
            } else if (option == 'n') {
                if (!c_identifier(value))
                    return usage_error(std::string("not a C identifier: ") + value);
                s.name = value;
            } else {
                s.output = value;
            }
            break;
        }
    }
    const int inputs = argc - i;
    expansion table;
    if (s.table) {
        if (inputs > 0)
            return usage_error("-t takes no input file");
        if (s.rate_given)
            return usage_error("-r does not go with -t");
        build_expansion(table, s.u255, s.peak);
        return write_table(s, table) ? exit_ok : exit_failed;
    }
    if (s.bits || s.name)
        return usage_error("-b and -n go with -t");
    if (inputs < 1)
        return usage_error("no input file");
    if (s.output && inputs > 1)
        return usage_error("-o takes one input only");
    for (int k = i; k < argc; ++k)
        if (!s.output && std::strcmp(argv[k], "-") == 0)
            return usage_error("standard input needs -o");

    build_expansion(table, s.u255, s.peak);
    bool failed = false;
    for (; i < argc; ++i)
        if (!expand_file(argv[i], s, table))
            failed = true;
    return failed ? exit_failed : exit_ok;
}

}  // namespace

int expand_main(int argc, char** argv)
{
    guard_standard_descriptors(program);
    int status = run(argc, argv);
    if (!finish_stdout(program, wrote_stdout))
        status = exit_failed;
    return status;
}
