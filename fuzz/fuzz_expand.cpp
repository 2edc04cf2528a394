// libFuzzer target: kestrel-expand's table and expansion for any coder,
// peak level and DAC width.
//
// Byte 0 holds flags (1 linear), bytes 1-4 the peak level, little-endian
// and read as -p reads it, byte 5 the bits of -b (modulo 17; 0 for signed
// samples).  The rest is a code file, expanded to a writer on /dev/null.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "byte_order.h"
#include "coder.h"
#include "c_source.h"
#include "expansion.h"
#include "fuzz_streams.h"
#include "options.h"

namespace {

constexpr std::size_t settings_bytes = 6;

stream_buffers buffers;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < settings_bytes)
        return 0;
    const coder coding = (data[0] & 1) ? coder::linear : coder::u255law;
    const std::int32_t peak = peak_level_of(static_cast<std::int32_t>(load_le32(data + 1)));
    const int bits = data[5] % 17;

    // The table of the input before, when coder, peak level and bits are
    // the same: building one takes 65,536 coder calls, and most inputs of
    // a run share their settings with the one before.
    static expansion table;
    static bool built = false;
    static coder last_coding = coder::u255law;
    static std::int32_t last_peak = 0;
    static int last_bits = -1;
    if (!built || coding != last_coding || peak != last_peak || bits != last_bits) {
        build_expansion(table, coding, peak);
        // Every code expands to a value whose code expands to itself, and
        // the expansions keep the order of the codes: rising with the
        // code, but for mu-law's negative side, whose magnitude rises with
        // the code.
        for (int c = 0; c < 256; ++c) {
            int again = code(coding, table.sample[c], peak);
            if (code(coding, table.sample[again], peak) != again)
                std::abort();
            if (c == 0 || (coding == coder::u255law && c == 0x80))
                continue;
            bool falling = coding == coder::u255law && c < 0x80;
            if (falling ? table.sample[c] > table.sample[c - 1] : table.sample[c] < table.sample[c - 1])
                std::abort();
        }
        if (table_source(table, coding, peak, bits, "kestrel_expand").find("};\n") == std::string::npos)
            std::abort();
        built = true;
        last_coding = coding;
        last_peak = peak;
        last_bits = bits;
    }

    fuzz_streams io;
    if (!open_fuzz_streams(io, data + settings_bytes, size - settings_bytes, buffers))
        return 0;
    if (expand_codes(io.in, io.out, table, max_codes) != size - settings_bytes)
        std::abort();
    close_fuzz_streams(io);
    return 0;
}
