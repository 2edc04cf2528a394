// libFuzzer target: kestrel-expand's table, its C source and the expansion
// for any coder, peak level, DAC width and name, through streams that the
// input shapes.
//
// Byte 0 holds the coder (modulo the registry's coders; for one with
// state, byte 1 modulo 89 is the start too),
// bytes 1-4 the peak level, little-endian and read as -p reads it, byte 5
// the DAC: below 128 the bits of -b (modulo 17; 0 for signed samples), else
// --levels (1 + its low 7 bits x 516).  The expansion goes through that
// DAC as kestrel-expand -b and --levels write it.  The next 9 choose the streams (see fuzz_streams.h); then one
// byte gives the length of a name for the table (modulo 32) and the name's
// bytes follow.  The rest is a code file, expanded to a writer that
// discards.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/byte_law.h"
#include "core/byte_order.h"
#include "core/options.h"
#include "emit/c_text.h"
#include "expand/table.h"
#include "fuzz_streams.h"

namespace {

constexpr std::size_t own_settings_bytes = 6;
constexpr std::size_t settings_bytes = own_settings_bytes + stream_settings_bytes + 1;

stream_buffers buffers;

bool identifier_char(char c, bool first)
{
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
}

// The name rules and the escapes of the C the programs write: an accepted
// identifier is one, an escaped string or comment is printable ASCII that
// cannot end early or form a trigraph.
void check_name(const std::string& name)
{
    bool identifier = !name.empty();
    for (std::size_t i = 0; i < name.size(); ++i)
        identifier = identifier && identifier_char(name[i], i == 0);
    if (c_identifier(name.c_str()) != identifier)
        std::abort();
    if (identifier && name.find("__") != std::string::npos && !reserved_name(name))
        std::abort();
    const std::string s = c_string(name), c = c_comment(name);
    for (const std::string* t : {&s, &c})
        for (char ch : *t)
            if (ch < 0x20 || ch > 0x7E)
                std::abort();
    if (s.find("??") != std::string::npos || c.find("??") != std::string::npos ||
        c.find("*/") != std::string::npos || c.find("/*") != std::string::npos)
        std::abort();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            std::abort();
}

// A coder with state: its decoder's C and its codes expanded, two samples
// a byte for 4-bit codes, from the start byte 1 gives.
int stepped(const codec& coding, const std::uint8_t* data, std::size_t size, std::int32_t peak, const dac& out,
            const std::string& name, const fuzz_settings& settings, std::size_t name_size)
{
    if (c_identifier(name.c_str()) && !reserved_name(name) &&
        decoder_source(coding, peak, out, name).find(name + "_next(struct " + name + "_player* p)") == std::string::npos)
        std::abort();
    const std::size_t codes = size - settings_bytes - name_size;
    const std::uint64_t per_byte = static_cast<std::uint64_t>(8 / coding.bits);
    fuzz_streams io;
    if (!open_fuzz_streams(io, data + settings_bytes + name_size, codes, settings, buffers))
        return 0;
    take_writer(io.out);
    const int width = dac_sample_bits(out) / 8;
    const std::uint64_t taken = expand_stepped(io.in, io.out, coding, peak, out, data[1] % 89u, max_codes);
    if (!close_fuzz_streams(io, settings) && !may_fail(settings))
        std::abort();
    if (!may_fail(settings) && taken != per_byte * codes)
        std::abort();
    if (!settings.kept && ((!may_fail(settings) && io.sink.written != static_cast<std::uint64_t>(width) * taken) ||
                           io.sink.written > static_cast<std::uint64_t>(width) * taken))
        std::abort();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < settings_bytes)
        return 0;
    const codec& coding = *codecs()[data[0] % codecs().size()];
    const bool mulaw = &coding == find_codec("mulaw");
    const std::int32_t peak = peak_level_of(static_cast<std::int32_t>(load_le32(data + 1)));
    const dac out = data[5] < 128 ? dac{data[5] % 17, 0} : dac{0, 1 + (data[5] & 0x7F) * 516};
    const int bits = out.bits * 100000 + out.levels;  // the settings' key
    const fuzz_settings settings = read_stream_settings(data + own_settings_bytes);
    const std::size_t name_size = std::min<std::size_t>(data[settings_bytes - 1] % 32, size - settings_bytes);
    // A name comes from a command line: it ends at its first NUL.
    std::string name(reinterpret_cast<const char*>(data + settings_bytes), name_size);
    name.resize(std::strlen(name.c_str()));
    check_name(name);

    if (!coding.table)
        return stepped(coding, data, size, peak, out, name, settings, name_size);
    // The table of the input before, when coder, peak level and bits are
    // the same: building one takes 65,536 coder calls, and most inputs of
    // a run share their settings with the one before.
    static expansion table, played;
    static bool built = false;
    static const codec* last_coding = nullptr;
    static std::int32_t last_peak = 0;
    static int last_bits = -1;
    if (!built || &coding != last_coding || peak != last_peak || bits != last_bits) {
        build_expansion(table, coding.table, peak);
        // Every code expands to a value whose code expands to itself, and
        // the expansions keep the order of the codes: rising with the
        // code, but for mu-law's negative side, whose magnitude rises with
        // the code.
        for (int c = 0; c < 256; ++c) {
            int again = coding.table(table.sample[c], peak);
            if (coding.table(table.sample[again], peak) != again)
                std::abort();
            if (c == 0 || (mulaw && c == 0x80))
                continue;
            bool falling = mulaw && c < 0x80;
            if (falling ? table.sample[c] > table.sample[c - 1] : table.sample[c] < table.sample[c - 1])
                std::abort();
        }
        // What the DAC plays of each code.
        unsigned char every[256];
        for (int c = 0; c < 256; ++c)
            every[c] = static_cast<unsigned char>(c);
        std::uint32_t state = 0;
        coding.decode(coding, every, 256, peak, out, played.sample, state);
        for (std::int16_t& v : played.sample)
            v = dac_wave_sample(out, v);
        built = true;
        last_coding = &coding;
        last_peak = peak;
        last_bits = bits;
    }
    if (c_identifier(name.c_str()) && !reserved_name(name) &&
        table_source(coding, peak, out, name).find("};\n") == std::string::npos)
        std::abort();

    const std::size_t codes = size - settings_bytes - name_size;
    fuzz_streams io;
    if (!open_fuzz_streams(io, data + settings_bytes + name_size, codes, settings, buffers))
        return 0;
    take_writer(io.out);
    const int width = dac_sample_bits(out) / 8;
    const std::uint64_t taken = expand_codes(io.in, io.out, played, max_codes, width);
    // Streams that cannot fail take every code and lose none.
    if (!close_fuzz_streams(io, settings) && !may_fail(settings))
        std::abort();
    if (!may_fail(settings) && taken != codes)
        std::abort();
    if (!settings.kept && ((!may_fail(settings) && io.sink.written != static_cast<std::uint64_t>(width) * codes) ||
                           io.sink.written > static_cast<std::uint64_t>(width) * taken))
        std::abort();
    return 0;
}
