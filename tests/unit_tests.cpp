// Tests of the pure pieces: output names, option values, the coders, the
// code table and frame decoding.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/byte_law.h"
#include "codec/code_table.h"
#include "core/scale.h"
#include "pcm/frames.h"
#include "kestrel/cli.h"
#include "core/options.h"
#include "reference.h"

TEST(derive_output_name, examples)
{
    const std::string long_stem(300, 'k');
    const struct {
        std::string in, out;
    } cases[] = {
        {"KICK.WAV", "KICK.bin"},
        {"snare.wav", "snare.bin"},
        {"Tom.Wav", "Tom.bin"},
        {"a.b.wav", "a.b.bin"},
        {"x.WAVE.wav", "x.bin"},
        {"kick", "kick.bin"},
        {"SOUNDS.V2\\KICK", "SOUNDS.bin"},
        {"SONGS.WAV\\KICK.WAV", "SONGS.bin"},
        {"kick.bin", "kick.bin"},
        {"..\\kick", ".bin"},
        {"a.wav.WAV", "a.wav.bin"},
        {"dir.d/kick", "dir.bin"},
        {"", ".bin"},
        {long_stem + ".wav", long_stem + ".bin"},
        {long_stem, long_stem + ".bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(derive_output_name(c.in), c.out) << c.in;
}

TEST(parse_number, reads_like_a_wrapping_decimal)
{
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"-500", -500},
        {"0", 0},
        {"abc", 0},
        {" +12x", 12},
        {"\t\n 7", 7},
        {"4294967796", 500},
        {"2147483648", INT32_MIN},
        {"-4294967796", -500},
        {"4294967295", -1},
        {"--5", 0},
        {"+-5", 0},
        {"", 0},
        {"12 34", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
}

// The coders against the model, every value at levels from 1 to the top
// of the 32-bit range: the known answers of a few are in codec_tests.cpp.
TEST(coders, every_value_matches_references)
{
    for (long peak : {1L, 2L, 200L, 1000L, 32767L, 32768L, 65536L, 4194305L, 2147483647L}) {
        const u255_reference reference(peak);
        int mu_bad = 0, lin_bad = 0;
        for (int v = min_value; v <= max_value; ++v) {
            if (find_codec("mulaw")->law(v, static_cast<std::int32_t>(peak)) != reference.code(v) &&
                mu_bad++ < 5)
                ADD_FAILURE() << "u255law(" << v << ", " << peak << ")";
            if (find_codec("linear")->law(v, static_cast<std::int32_t>(peak)) != reference_linear(v, peak) &&
                lin_bad++ < 5)
                ADD_FAILURE() << "linear(" << v << ", " << peak << ")";
        }
    }
}

// Every index of every table against the coders: the table of values and
// the tables of 8-bit frames.
TEST(code_table, gives_the_coders_codes)
{
    static code_table table;  // about 200 KiB: not on the stack
    for (bool invert : {false, true})
        for (bool u255 : {true, false})
            for (std::int32_t peak : {32768, 200, 1, 2147483647, 12345}) {
                SCOPED_TRACE(std::to_string(peak) + (u255 ? " u255law" : " linear") +
                             (invert ? " inverted" : ""));
                prepare_code_table(table, {find_codec(u255 ? "mulaw" : "linear")->law, peak, invert});
                prepare_byte_tables(table);
                auto code = [&](std::int32_t v) {
                    std::int32_t x = invert ? -v : v;
                    return find_codec(u255 ? "mulaw" : "linear")->law(x, peak);
                };
                for (std::int32_t v = -32768; v <= 32767; ++v)
                    ASSERT_EQ(table.codes[static_cast<std::uint16_t>(v)], code(v)) << v;
                for (int a = 0; a < 256; ++a) {
                    ASSERT_EQ(table.mono8[a], code((a - 128) * 256)) << a;
                    for (int b = 0; b < 256; ++b) {
                        const int i = a | b << 8;
                        ASSERT_EQ(table.mono8_pairs[i][0], code((a - 128) * 256)) << i;
                        ASSERT_EQ(table.mono8_pairs[i][1], code((b - 128) * 256)) << i;
                        ASSERT_EQ(table.stereo8[a + b], code(((a - 128) * 256 + (b - 128) * 256) / 2)) << i;
                    }
                }
            }
}

TEST(decode_frame, layouts)
{
    const struct {
        int channels, bits, block_align;
        std::vector<unsigned char> frame;
        std::int32_t value;
    } cases[] = {
        {1, 8, 1, {0x80}, 0},
        {1, 8, 1, {0x00}, -32768},
        {1, 8, 1, {0xFF}, 127 * 256},
        {2, 8, 2, {0x00, 0x01}, -32640},
        {2, 8, 2, {0xFF, 0x00}, -128},
        {1, 16, 2, {0x00, 0x80}, -32768},
        {1, 16, 2, {0xFF, 0x7F}, 32767},
        {2, 16, 4, {100, 0, 0xD3, 0xFE}, -100},  // (100 + -301) / 2
        {2, 16, 4, {0xFF, 0x7F, 0xFF, 0x7F}, 32767},
        {1, 12, 2, {0x10, 0x80}, -32752},
        {1, 4, 1, {0x81}, 256},
        {1, 0, 1, {0x7F}, -256},
        // Frames shorter than what is decoded: a missing byte of an 8-bit
        // sample is silence, 128; of a wider one, zero.
        {2, 8, 1, {0xFF}, 127 * 256 / 2},
        {2, 8, 1, {0x00}, -32768 / 2},
        {1, 16, 1, {0x34}, 0x34},
        {2, 16, 2, {0x10, 0x00}, 8},
        {2, 16, 3, {0x10, 0x00, 0x20}, (16 + 32) / 2},
        // Wider samples: the two most significant bytes of each container.
        {1, 24, 3, {0x11, 0x22, 0x80}, -32734},
        {2, 24, 6, {0x11, 0x00, 0x40, 0x22, 0x00, 0xC0}, 0},
        {2, 24, 6, {0x00, 0x01, 0x00, 0x00, 0x02, 0x00}, 1},
        {1, 32, 4, {0xAA, 0xBB, 0x34, 0x12}, 0x1234},
        {2, 32, 8, {1, 2, 0xFF, 0x7F, 3, 4, 0x01, 0x00}, (32767 + 1) / 2},
        {2, 32, 8, {1, 2, 0x00, 0x80, 3, 4, 0xFF, 0xFF}, (-32768 - 1) / 2},
        // Too narrow a container for the wide rule: the first words, as for 16 bits.
        {2, 24, 2, {0x05, 0x00}, 2},
        {1, 24, 1, {0x05}, 5},
    };
    for (const auto& c : cases) {
        // Whatever lies past the block align is not the frame's.
        unsigned char buffer[16];
        std::memset(buffer, 0x5A, sizeof buffer);
        std::memcpy(buffer, c.frame.data(), c.frame.size());
        wave_format f;
        f.format_tag = 1;
        f.channels = static_cast<std::int16_t>(c.channels);
        f.bits_per_sample = static_cast<std::int16_t>(c.bits);
        f.block_align = static_cast<std::int16_t>(c.block_align);
        EXPECT_EQ(decode_frame(buffer, f), c.value)
            << c.channels << " x " << c.bits << " bits, align " << c.block_align;
    }
}

// ---- kestrel-expand's expansion.

namespace {

byte_law coder_of(bool u255)
{
    return find_codec(u255 ? "mulaw" : "linear")->law;
}

// Every code at every kind of peak level against the model: the middle of
// its range where the coder gives it, else the nearest given code on its
// side (the one nearer zero on a tie), else the nearest given code on the
// other side.
TEST(expansion, every_code_at_every_kind_of_peak_level)
{
    for (bool u255 : {true, false})
        for (std::int32_t peak : {1, 2, 127, 128, 255, 256, 1000, 32767, 32768, 65536, 4194304,
                                  4194305, 2147483647}) {
            SCOPED_TRACE(std::string(u255 ? "u255law" : "linear") + " at " + std::to_string(peak));
            const reference_expansion want(u255, peak);
            const u255_reference mu(peak);
            expansion table;
            build_expansion(table, coder_of(u255), peak);
            for (int c = 0; c < 256; ++c) {
                SCOPED_TRACE(c);
                EXPECT_EQ(table.sample[c], want.sample[c]);
                // Coding the sample of a given code again gives that code.
                if (want.given[c]) {
                    EXPECT_EQ(u255 ? mu.code(table.sample[c]) : reference_linear(table.sample[c], peak), c);
                }
            }
            // Codes in the order of their values expand in that order too.
            for (int c = 0x81; c < 256; ++c)
                EXPECT_GE(table.sample[c], table.sample[c - 1]);
        }
}

// The top codes play at the peak level, not at the middle of all that is
// clipped onto them: within 5 % of it, at every level.
TEST(expansion, top_codes_play_at_the_peak_level)
{
    for (std::int32_t peak = 1; peak <= 32767; peak += peak < 300 ? 1 : 97) {
        expansion mu, lin;
        build_expansion(mu, find_codec("mulaw")->law, peak);
        build_expansion(lin, find_codec("linear")->law, peak);
        for (int top : {int{mu.sample[0xFF]}, -mu.sample[0x7F], int{lin.sample[0xFF]}, -lin.sample[0x00]}) {
            EXPECT_GE(top, 0.95 * peak) << peak;
            EXPECT_LE(top, peak) << peak;
        }
    }
}

}  // namespace
