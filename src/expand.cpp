#include "expand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "convert.h"
#include "main.h"
#include "stream.h"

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
    std::int32_t lo[256], hi[256];
    bool given[256] = {};
    for (std::int32_t v = min_value; v < max_value; ++v) {
        int code = u255 ? u255law(v, peak) : linear(v, peak);
        if (!given[code]) {
            given[code] = true;
            lo[code] = v;
        }
        hi[code] = v;
    }
    std::int32_t middle[256];
    for (int c = 0; c < 256; ++c)
        if (given[c])
            middle[c] = (lo[c] + hi[c]) / 2;  // toward zero: both sides alike
    auto usable = [&](int code, int side_of) {
        return code >= 0 && code < 256 && given[code] &&
               non_negative_side(code) == non_negative_side(side_of);
    };
    auto magnitude = [&](int code) { return middle[code] < 0 ? -middle[code] : middle[code]; };
    for (int c = 0; c < 256; ++c) {
        // The nearest code given on the same side; one always is (for
        // -32768 and for 0).  On a tie, the one that expands nearer zero.
        int source = c;
        for (int d = 1; !given[source]; ++d) {
            bool below = usable(c - d, c), above = usable(c + d, c);
            if (below && above)
                source = magnitude(c - d) <= magnitude(c + d) ? c - d : c + d;
            else if (below)
                source = c - d;
            else if (above)
                source = c + d;
        }
        table.sample[c] = static_cast<std::int16_t>(middle[source]);
    }
}

namespace {

const char* const usage_text =
    "usage: kestrel-expand [-l] [-p n] [-r rate] [-o out.wav] file.bin ...\n"
    "Turns Kestrel code files back into 16-bit mono WAVE files.\n"
    "  -l          the codes are linear offset binary (default: mu-law)\n"
    "  -p n        peak level the codes were made with (default 32768)\n"
    "  -r rate     sample rate of the WAVE file in Hz (default 8000)\n"
    "  -o out.wav  output file, - for standard output (one input only);\n"
    "              default: the input's name with .wav appended\n"
    "  -h          print this help\n";

// What the options leave.
struct expand_settings {
    bool u255 = true;              // -l clears it
    std::int32_t peak = 32768;     // -p, read as kestrel reads it
    std::uint32_t rate = 8000;     // -r
    const char* output = nullptr;  // -o; nullptr: derived from each input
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

// A sample rate: decimal digits only, 1 to 2147483647 (so that the bytes
// per second of 16-bit mono fit the header).
bool parse_rate(const char* text, std::uint32_t& rate)
{
    if (!*text)
        return false;
    std::uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + static_cast<std::uint64_t>(*p - '0');
        if (v > 2147483647u)
            return false;
    }
    if (v == 0)
        return false;
    rate = static_cast<std::uint32_t>(v);
    return true;
}

bool read_whole(const char* name, std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f) {
        complain(std::string(name) + ": " + std::strerror(errno));
        return false;
    }
    unsigned char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    bool ok = !std::ferror(f);
    if (!ok)
        complain(std::string(name) + ": " + std::strerror(errno));
    std::fclose(f);
    return ok;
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

// The canonical 44-byte header of 16-bit mono PCM.
void wave_header(unsigned char* h, std::uint32_t rate, std::uint32_t data_bytes)
{
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);         // PCM
    put16(h + 22, 1);         // mono
    put32(h + 24, rate);
    put32(h + 28, rate * 2);  // bytes per second
    put16(h + 32, 2);         // block align
    put16(h + 34, 16);        // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

unsigned char out_buffer[stream_buffer_size];

bool expand_file(const char* name, const expand_settings& s, const expansion& table)
{
    std::vector<unsigned char> codes;
    if (!read_whole(name, codes))
        return false;
    if (codes.size() > (0xFFFFFFFFull - 36) / 2) {
        complain(std::string(name) + ": too long for a WAVE file");
        return false;
    }
    const std::string out_name = s.output ? s.output : std::string(name) + ".wav";
    const bool to_stdout = out_name == "-";
    std::error_code ec;
    if (!to_stdout && std::filesystem::equivalent(out_name, name, ec)) {
        complain(out_name + ": output file is the input file");
        return false;
    }

    writer out;
    if (to_stdout) {
        attach_writer(out, stdout, out_buffer, sizeof out_buffer);
    } else if (!open_writer(out, out_name.c_str(), out_buffer, sizeof out_buffer)) {
        complain(out_name + ": " + std::strerror(errno));
        return false;
    }
    unsigned char header[44];
    wave_header(header, s.rate, static_cast<std::uint32_t>(codes.size() * 2));
    write_bytes(out, header, sizeof header);
    for (std::size_t i = 0; i < codes.size(); i += 4096) {
        std::size_t n = std::min<std::size_t>(4096, codes.size() - i);
        unsigned char* p = room(out, 2 * n);
        if (!p)
            break;
        for (std::size_t k = 0; k < n; ++k)
            put16(p + 2 * k, static_cast<std::uint16_t>(table.sample[codes[i + k]]));
        out.len += 2 * n;
    }
    bool ok;
    if (to_stdout) {
        ok = flush_writer(out) && std::fflush(stdout) == 0 && !std::ferror(stdout);
    } else {
        ok = close_writer(out);
    }
    if (!ok)
        complain((to_stdout ? std::string("standard output") : out_name) + ": write error");
    return ok;
}

}  // namespace

int expand_main(int argc, char** argv)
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
                std::fputs(usage_text, stdout);
                return exit_ok;
            }
            if (option == 'l') {
                s.u255 = false;
                continue;
            }
            if (option != 'p' && option != 'r' && option != 'o')
                return usage_error(std::string("unknown option -") + option);
            // The value is the rest of this argument, or the next one.
            const char* value = p[1] ? p + 1 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!value)
                return usage_error(std::string("option -") + option + " needs a value");
            if (option == 'p') {
                s.peak = peak_level_of(parse_number(value));
            } else if (option == 'r') {
                if (!parse_rate(value, s.rate))
                    return usage_error(std::string("bad sample rate: ") + value);
            } else {
                s.output = value;
            }
            break;
        }
    }
    const int inputs = argc - i;
    if (inputs < 1)
        return usage_error("no input file");
    if (s.output && inputs > 1)
        return usage_error("-o takes one input only");

    expansion table;
    build_expansion(table, s.u255, s.peak);
    bool failed = false;
    for (; i < argc; ++i)
        if (!expand_file(argv[i], s, table))
            failed = true;
    return failed ? exit_failed : exit_ok;
}
