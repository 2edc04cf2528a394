// Known answers of the coders, the expansion, the DAC and the registry,
// as literal tables.  They were worked out from the rules alone, in exact
// arithmetic (rationals, and logarithms to 80 digits):
//   mu-law:  bit 7 set for v >= 0, bits 0-6 min(127, trunc(23.08 x ln(1 + 255 x |v| / peak)));
//   linear:  128 + trunc(128 x v / peak), clamped to 0..255;
//   a code's sample: (first + last) / 2, halved toward zero, over the run
//            first..last of the 16-bit values within +-peak given that
//            code; a code never given takes the sample of the nearest
//            given code on its side of zero (on a tie the one nearer zero),
//            else of the nearest on the other side;
//   a DAC of b bits: level min(2^b - 1, (v + 32768) / 2^(16 - b) rounded
//            half up), playing
//            level x 2^(16 - b) - 32768;
//   a PWM counting to N: level (v + 32768) x N / 65536 rounded half up,
//            playing level x 65536 / N - 32768 (to 17 digits).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/byte_law.h"
#include "codec/codec.h"
#include "codec/dac.h"
#include "reference.h"

namespace {

// The codes of chosen values: zero and the smallest values on each side,
// the first mu-law steps (0..5, 6..11, 12..), the first linear steps
// (+-256 at full scale), then up to full scale and beyond it.
TEST(known_codes, of_both_coders_at_three_peak_levels)
{
    const std::int32_t peaks[3] = {32768, 1000, 1};
    const struct {
        std::int32_t value;
        int codes[3][2];  // {mu-law, linear} at each of the peaks
    } cases[] = {
        {0, {{0x80, 0x80}, {0x80, 0x80}, {0x80, 0x80}}},
        {1, {{0x80, 0x80}, {0x85, 0x80}, {0xFF, 0xFF}}},
        {-1, {{0x00, 0x80}, {0x05, 0x80}, {0x7F, 0x00}}},
        {5, {{0x80, 0x80}, {0x92, 0x80}, {0xFF, 0xFF}}},
        {-5, {{0x00, 0x80}, {0x12, 0x80}, {0x7F, 0x00}}},
        {6, {{0x81, 0x80}, {0x95, 0x80}, {0xFF, 0xFF}}},
        {-6, {{0x01, 0x80}, {0x15, 0x80}, {0x7F, 0x00}}},
        {11, {{0x81, 0x80}, {0x9E, 0x81}, {0xFF, 0xFF}}},
        {-11, {{0x01, 0x80}, {0x1E, 0x7F}, {0x7F, 0x00}}},
        {12, {{0x82, 0x80}, {0xA0, 0x81}, {0xFF, 0xFF}}},
        {100, {{0x8D, 0x80}, {0xCB, 0x8C}, {0xFF, 0xFF}}},
        {-100, {{0x0D, 0x80}, {0x4B, 0x74}, {0x7F, 0x00}}},
        {255, {{0x99, 0x80}, {0xE0, 0xA0}, {0xFF, 0xFF}}},
        {-255, {{0x19, 0x80}, {0x60, 0x60}, {0x7F, 0x00}}},
        {256, {{0x99, 0x81}, {0xE0, 0xA0}, {0xFF, 0xFF}}},
        {-256, {{0x19, 0x7F}, {0x60, 0x60}, {0x7F, 0x00}}},
        {-257, {{0x19, 0x7F}, {0x60, 0x60}, {0x7F, 0x00}}},
        {-512, {{0x25, 0x7E}, {0x70, 0x3F}, {0x7F, 0x00}}},
        {1000, {{0xB2, 0x83}, {0xFF, 0xFF}, {0xFF, 0xFF}}},
        {-1000, {{0x32, 0x7D}, {0x7F, 0x00}, {0x7F, 0x00}}},
        {16384, {{0xF0, 0xC0}, {0xFF, 0xFF}, {0xFF, 0xFF}}},
        {-16384, {{0x70, 0x40}, {0x7F, 0x00}, {0x7F, 0x00}}},
        {32767, {{0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}}},
        {-32767, {{0x7F, 0x01}, {0x7F, 0x00}, {0x7F, 0x00}}},
        {-32768, {{0x7F, 0x00}, {0x7F, 0x00}, {0x7F, 0x00}}},
        {32768, {{0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}}},
        {65536, {{0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}}},
        {-65536, {{0x7F, 0x00}, {0x7F, 0x00}, {0x7F, 0x00}}},
    };
    const codec* coders[2] = {find_codec("mulaw"), find_codec("linear")};
    ASSERT_NE(coders[0], nullptr);
    ASSERT_NE(coders[1], nullptr);
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 2; ++k) {
            const codec& c = *coders[k];
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(peaks[p]));
            std::vector<std::int32_t> values;
            std::vector<unsigned char> want;
            for (const auto& row : cases) {
                EXPECT_EQ(c.law(row.value, peaks[p]), row.codes[p][k]) << row.value;
                if (row.value >= -32768 && row.value <= 32768) {  // what encode takes: the 16-bit scale
                    values.push_back(row.value);
                    want.push_back(static_cast<unsigned char>(row.codes[p][k]));
                }
            }
            // A whole sound through the coder interface: the same codes.
            std::vector<unsigned char> bytes;
            std::uint32_t start = 1;
            encode_sound(c, values, {peaks[p]}, bytes, start);
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(bytes, want);
        }
}

// The samples of chosen codes: both ends of each side, the codes next to
// zero, the middles of each side, and 0xB8, which at mu-law peak level 2
// lies as far from 0x80 (sample 0) as from 0xF0 (sample 1) and takes the
// one nearer zero.  At peak level 1 linear gives only 0x00, 0x80 and 0xFF;
// above 4194304 only 0x80, which every negative code then takes from the
// other side.
TEST(known_expansion, of_chosen_codes)
{
    const unsigned char codes[10] = {0x00, 0x01, 0x40, 0x7F, 0x80, 0x81, 0xB8, 0xB9, 0xC0, 0xFF};
    const struct {
        const char* coder;
        std::int32_t peak;
        std::int16_t samples[10];  // of the codes above, in their order
    } cases[] = {
        // 0x80: 0..5, 0x81: 6..11, 0x00: -5..-1, 0x01: -11..-6 (halved toward
        // zero like 6..11).
        {"mulaw", 32768, {-3, -8, -1974, -32082, 2, 8, 1358, 1424, 1974, 32082}},
        // 0x80: -255..255, 0x81: 256..511, 0x7F: -511..-256, 0xFF: 32512..32767.
        {"linear", 32768, {-32768, -32639, -16511, -383, 0, 383, 14463, 14719, 16511, 32639}},
        {"mulaw", 1000, {-1, -1, -60, -979, 0, 0, 41, 43, 60, 979}},
        {"linear", 1000, {-1000, -996, -503, -11, 0, 11, 441, 449, 503, 996}},
        {"mulaw", 2, {-1, -1, -1, -2, 0, 0, 0, 1, 1, 2}},
        {"mulaw", 1, {-1, -1, -1, -1, 0, 0, 0, 0, 1, 1}},
        {"linear", 1, {-1, -1, -1, -1, 0, 0, 0, 0, 1, 1}},
        {"linear", 4194304, {-32768, -32768, -32768, -32768, 0, 0, 0, 0, 0, 0}},
        {"linear", 4194305, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.coder) + " at " + std::to_string(row.peak));
        const codec* c = find_codec(row.coder);
        ASSERT_NE(c, nullptr);
        expansion table;
        build_expansion(table, c->law, row.peak);
        std::int16_t decoded[10];
        std::uint32_t state = 0;
        c->decode(*c, codes, 10, row.peak, dac{}, decoded, state);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(table.sample[codes[i]], row.samples[i]) << "code " << int{codes[i]};
            EXPECT_EQ(decoded[i], row.samples[i]) << "code " << int{codes[i]};
        }
    }
}

// The level a DAC or PWM is given for chosen samples, and what it plays:
// full scale at both ends; -28672, where a PWM counting to 1000 is exactly
// half-way between levels 62 and 63 and takes 63; silence and its
// neighbours (0 is half-way for a PWM counting to 255: level 128; -1 a
// DAC rounds up to its middle); 255, one below an 8-bit DAC's level 129
// and rounded up to it; and 32767, which rounds past the top level and is
// held at it.
TEST(known_dac, levels_and_what_they_play)
{
    const std::int32_t samples[8] = {-32768, -28672, -1, 0, 1, 255, 16384, 32767};
    const struct {
        dac d;
        long levels[8];
        double played[8];
    } cases[] = {
        {{0, 0}, {-32768, -28672, -1, 0, 1, 255, 16384, 32767}, {-32768, -28672, -1, 0, 1, 255, 16384, 32767}},
        {{1, 0}, {0, 0, 1, 1, 1, 1, 1, 1}, {-32768, -32768, 0, 0, 0, 0, 0, 0}},
        {{8, 0}, {0, 16, 128, 128, 128, 129, 192, 255}, {-32768, -28672, 0, 0, 0, 256, 16384, 32512}},
        {{12, 0}, {0, 256, 2048, 2048, 2048, 2064, 3072, 4095}, {-32768, -28672, 0, 0, 0, 256, 16384, 32752}},
        {{16, 0},
         {0, 4096, 32767, 32768, 32769, 33023, 49152, 65535},
         {-32768, -28672, -1, 0, 1, 255, 16384, 32767}},
        {{0, 255},
         {0, 16, 127, 128, 128, 128, 191, 255},
         {-32768, -28655.937254901961, -128.50196078431373, 128.50196078431373, 128.50196078431373,
          128.50196078431373, 16319.749019607843, 32768}},
        {{0, 1000}, {0, 63, 500, 500, 500, 504, 750, 1000}, {-32768, -28639.232, 0, 0, 0, 262.144, 16384, 32768}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE("bits " + std::to_string(row.d.bits) + ", levels " + std::to_string(row.d.levels));
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(dac_level(row.d, samples[i]), row.levels[i]) << samples[i];
            // Within what a double holds at the 16-bit scale (about 1e-11):
            // the division comes before 32768 is taken off.
            EXPECT_NEAR(dac_played(row.d, row.levels[i]), row.played[i], 1e-9) << samples[i];
        }
    }
}

// The registry: mu-law first (the default, and the first a hint tries),
// then linear, each found by its name and by nothing else; 8 bits a code
// for the coders of a byte a sample, 4 for IMA ADPCM, whose decoder starts
// from the state its record holds and plays through no table.
TEST(registry, the_coders_their_names_and_their_bytes)
{
    const struct {
        const char *name, *noun, *option;
        bool memoryless;  // a law of its own, for kestrel's tables
        int bits;
    } want[] = {
        {"mulaw", "mu-law", "", true, 8},
        {"linear", "linear", "-l", true, 8},
        {"pcm8", "rounded 8-bit", "-c pcm8", true, 8},
        {"pcm8s1", "noise-shaped 8-bit", "-c pcm8s1", false, 8},
        {"pcm8s2", "noise-shaped 8-bit", "-c pcm8s2", false, 8},
        {"ima4", "IMA ADPCM", "-c ima4", false, 4},
    };
    ASSERT_EQ(codecs().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const codec* c = codecs()[i];
        SCOPED_TRACE(want[i].name);
        EXPECT_STREQ(c->name, want[i].name);
        EXPECT_STREQ(c->noun, want[i].noun);
        EXPECT_STREQ(c->option, want[i].option);
        EXPECT_EQ(c->bits, want[i].bits);
        EXPECT_EQ(c->law != nullptr, want[i].memoryless);
        // Every coder of a byte plays through a table of 256 levels.
        EXPECT_EQ(c->table != nullptr, want[i].bits == 8);
        EXPECT_EQ(c->starts, want[i].bits == 4);
        EXPECT_EQ(find_codec(want[i].name), c);
    }
    EXPECT_STREQ(codecs()[0]->title, "mu-law (mu = 255)");
    EXPECT_STREQ(codecs()[1]->title, "linear offset binary");
    // The noise-shaped codes play through the rounded coder's table.
    EXPECT_EQ(find_codec("pcm8s1")->table, find_codec("pcm8")->law);
    EXPECT_EQ(find_codec("pcm8s2")->table, find_codec("pcm8")->law);
    for (const char* name : {"", "MULAW", "mu-law", "u255", "linear ", "-l"})
        EXPECT_EQ(find_codec(name), nullptr) << '"' << name << '"';

    // The bytes that n codes take: n x bits / 8, rounded up.
    const codec& mu = *find_codec("mulaw");
    for (std::uint64_t n : {0ull, 1ull, 7ull, 8000ull, 2147483629ull, 1ull << 40})
        EXPECT_EQ(code_bytes(mu, n), n);
    // Codes of other widths, on a copy of the record (widths no coder of
    // the registry has among them): whole bytes, the last one partly filled.
    codec narrow = mu;
    const struct {
        int bits;
        std::uint64_t samples, bytes;
    } sizes[] = {{4, 0, 0}, {4, 1, 1}, {4, 2, 1}, {4, 3, 2}, {1, 8, 1}, {1, 9, 2}, {12, 3, 5}, {16, 5, 10}};
    for (const auto& s : sizes) {
        narrow.bits = s.bits;
        EXPECT_EQ(code_bytes(narrow, s.samples), s.bytes) << s.bits << " bits, " << s.samples << " codes";
    }
}

// The rounding coder: 128 + 128 x value / peak, rounded half up, clipped
// to 0..255; the values the rounding takes past either end are counted.
// Each code plays the middle of its values (halved toward zero), which an
// 8-bit DAC that rounds plays at the code's own level.
TEST(known_codes, of_the_rounding_coder)
{
    const codec& c = *find_codec("pcm8");
    const struct {
        std::int32_t value, peak;
        int code;
    } cases[] = {
        {0, 32768, 128},     {1, 32768, 128},     {-1, 32768, 128},    {127, 32768, 128},
        {128, 32768, 129},   {-128, 32768, 128},  {-129, 32768, 127},  {32767, 32768, 255},
        {-32768, 32768, 0},  {32768, 32768, 255}, {1000, 1000, 255},   {500, 1000, 192},
        {-500, 1000, 64},    {3, 1000, 128},      {4, 1000, 129},      {-1000, 1000, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.law(k.value, k.peak), k.code) << k.value << " at " << k.peak;
        std::vector<unsigned char> bytes;
        // 32767 and 32768 at 32768, 1000 at 1000: half a level past the top.
        const bool past = (k.peak == 32768 && k.value >= 32640) || (k.peak == 1000 && k.value == 1000);
        std::uint32_t start = 0;
        EXPECT_EQ(encode_sound(c, {k.value}, {k.peak}, bytes, start), past ? 1u : 0u) << k.value << " at " << k.peak;
        ASSERT_EQ(bytes.size(), 1u);
        EXPECT_EQ(bytes[0], k.code);
    }
    const unsigned char codes[6] = {0x00, 0x7F, 0x80, 0x81, 0xC0, 0xFF};
    const std::int16_t samples[6] = {-32704, -256, 0, 255, 16383, 32575};
    const long levels[6] = {0, 127, 128, 129, 192, 255};
    std::int16_t decoded[6];
    std::uint32_t state = 0;
    c.decode(c, codes, 6, 32768, dac{}, decoded, state);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(decoded[i], samples[i]) << int{codes[i]};
        EXPECT_EQ(dac_level({8, 0}, decoded[i]), levels[i]) << int{codes[i]};
    }
}

}  // namespace

// The 4-bit IMA ADPCM coder, not yet in the registry.
extern const codec ima4_codec;

namespace {

// Codes decoded by hand from the standard's rules (step/8, plus step,
// step/2 and step/4 for the magnitude bits; the index moved by -1 or
// 2, 4, 6, 8), and by the model: from index 0 (its floor: code 0 stays
// at index 0), from the middle of the table, and from index 88, where the
// sums pass +32767 and -32768 and are held there and the index at 88.
TEST(ima4, decodes_known_codes_as_the_standard_does)
{
    const struct {
        int start;
        unsigned char bytes[4];
        std::size_t n;
        std::int16_t samples[8];
    } cases[] = {
        // 7: 0 + 7 + 3 + 1 (index 8); 8: -16/8 (index 7); 3: 1 + 7 + 3 (index 6);
        // F: -(1 + 13 + 6 + 3) (index 14); 4: 3 + 28 (index 16); 0, 0: +34/8, then 31/8.
        {0, {0x87, 0xF3, 0x04, 0x00}, 7, {11, 9, 20, -3, 28, 32, 35}},
        // 5: 42 + 337 + 84 (index 44); A: -(61 + 247) (index 43); 6: 56 + 449 + 224
        // (index 49); 1: 99 + 199 (index 48); C: -(90 + 724).
        {40, {0xA5, 0x16, 0x0C}, 5, {463, 155, 884, 1182, 368}},
        // 7: +61436 held at 32767 (index held at 88), twice; F, F: -61436, the
        // second held at -32768; 0: +4095 (index 87); 9: -(3724 + 7448) held.
        {88, {0x77, 0xFF, 0x90}, 6, {32767, 32767, -28669, -32768, -28673, -32768}},
        // From index 0 code 0 adds 7/8 = 0 and the index stays at 0; 8 likewise.
        {0, {0x80, 0x00}, 4, {0, 0, 0, 0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE("from index " + std::to_string(row.start));
        std::int16_t decoded[8];
        std::uint32_t state = static_cast<std::uint32_t>(row.start);
        ima4_codec.decode(ima4_codec, row.bytes, row.n, 32768, dac{}, decoded, state);
        ima_reference model;
        model.index = row.start;
        for (std::size_t i = 0; i < row.n; ++i) {
            EXPECT_EQ(decoded[i], row.samples[i]) << i;
            EXPECT_EQ(model.next(i % 2 == 0 ? row.bytes[i / 2] & 15 : row.bytes[i / 2] >> 4), row.samples[i]) << i;
        }
    }
}

// The search's codes and start, played by the standard decoder of the
// model, are what decode plays, at each search level; and, but for the
// chirp, they are nearer the values in squared error than the nearest code
// each sample.  The chirp is left out of that: the search weighs its error
// toward the band below 0.85 of the Nyquist frequency, and on a loud chirp
// its plain squared error, most of it near the Nyquist frequency, is the
// greater.
TEST(ima4, the_search_plays_through_the_standard_decoder_nearer_than_the_nearest_code)
{
    const double pi = 3.14159265358979323846;
    std::vector<std::vector<std::int32_t>> sounds;
    sounds.push_back(std::vector<std::int32_t>(1000, 0));  // silence
    std::vector<std::int32_t> square, chirp, odd;
    for (int i = 0; i < 2000; ++i)
        square.push_back(i / 20 % 2 ? 32767 : -32768);  // full scale: its samples held at both ends
    for (int i = 0; i < 4000; ++i)
        chirp.push_back(static_cast<std::int32_t>(std::lround(20000 * std::sin(pi * i * i / 16000.0))));  // to half the Nyquist frequency
    for (int i = 0; i < 333; ++i)  // an odd number: the last byte half filled
        odd.push_back(static_cast<std::int32_t>(std::lround(9000 * std::sin(i * 0.3) + 3000 * std::sin(i * 2.1))));
    sounds.push_back(square);
    sounds.push_back(chirp);
    sounds.push_back(odd);
    for (std::size_t k = 0; k < sounds.size(); ++k)
        for (int search : {0, 1}) {
            SCOPED_TRACE("sound " + std::to_string(k) + ", search " + std::to_string(search));
            const std::vector<std::int32_t>& v = sounds[k];
            encode_request r;
            r.search = search;
            std::vector<unsigned char> bytes;
            std::uint32_t start = 99;
            EXPECT_EQ(encode_sound(ima4_codec, v, r, bytes, start), 0u);
            ASSERT_EQ(bytes.size(), (v.size() + 1) / 2);
            ASSERT_LE(start, 88u);
            if (v.size() % 2) {
                EXPECT_EQ(bytes.back() >> 4, 0);
            }
            std::vector<std::int16_t> decoded(v.size());
            std::uint32_t state = start;
            ima4_codec.decode(ima4_codec, bytes.data(), v.size(), 32768, dac{}, decoded.data(), state);
            ima_reference model;
            model.index = static_cast<int>(start);
            for (std::size_t i = 0; i < v.size(); ++i)
                ASSERT_EQ(decoded[i], model.next(i % 2 == 0 ? bytes[i / 2] & 15 : bytes[i / 2] >> 4)) << i;

            if (k == 2)
                continue;
            const std::vector<long> values(v.begin(), v.end());
            std::vector<unsigned char> nearest((v.size() + 1) / 2);
            ima_nearest_codes(values.data(), values.size(), nearest.data());
            EXPECT_LE(ima_squared_error(bytes.data(), values.data(), values.size(), static_cast<int>(start)),
                      ima_squared_error(nearest.data(), values.data(), values.size(), 0));
        }
}

// A sound decoded in two calls, the state carried from the first (which
// ends at an even sample, on a whole byte) to the second, plays as in one
// call; so do the nearest codes of a negative search, from index 0.
TEST(ima4, decodes_in_two_calls_as_in_one)
{
    std::vector<std::int32_t> v;
    for (int i = 0; i < 1001; ++i)
        v.push_back(static_cast<std::int32_t>(std::lround(15000 * std::sin(i * 0.05) * std::sin(i * 0.9))));
    for (int search : {0, -1}) {
        SCOPED_TRACE("search " + std::to_string(search));
        encode_request r;
        r.search = search;
        std::vector<unsigned char> bytes;
        std::uint32_t start = 0;
        encode_sound(ima4_codec, v, r, bytes, start);
        if (search < 0) {
            EXPECT_EQ(start, 0u);
        }
        std::vector<std::int16_t> whole(v.size()), parts(v.size());
        std::uint32_t state = start;
        ima4_codec.decode(ima4_codec, bytes.data(), v.size(), 32768, dac{}, whole.data(), state);
        for (std::size_t split : {std::size_t{0}, std::size_t{2}, std::size_t{500}, std::size_t{1000}}) {
            state = start;
            ima4_codec.decode(ima4_codec, bytes.data(), split, 32768, dac{}, parts.data(), state);
            ima4_codec.decode(ima4_codec, bytes.data() + split / 2, v.size() - split, 32768, dac{}, parts.data() + split,
                              state);
            EXPECT_EQ(parts, whole) << "split at " << split;
        }
    }
}

// Every coder codes a sound given in blocks of any size to the bytes, start
// and clips of the sound given whole: the bank codes long sounds as they
// come.  Blocks of one, of odd sizes about a byte of two codes, about the
// search's look-ahead of 32, and large; values past the peak level too.
TEST(every_coder, codes_in_blocks_as_whole)
{
    std::vector<std::int32_t> v;
    for (int i = 0; i < 3001; ++i)
        v.push_back(static_cast<std::int32_t>(std::lround(24000 * std::sin(i * 0.031) * std::sin(i * 0.47))));
    v.push_back(32767);
    v.push_back(-32768);
    for (const codec* c : codecs())
        for (int search : {0, -1, 2})
            for (std::int32_t peak : {32768, 20000}) {
                if (search && c->table)
                    continue;
                SCOPED_TRACE(std::string(c->name) + " search " + std::to_string(search) + " peak " +
                             std::to_string(peak));
                encode_request r;
                r.peak = peak;
                r.search = search;
                std::vector<unsigned char> whole;
                std::uint32_t start = 0;
                const std::uint64_t clipped = encode_sound(*c, v, r, whole, start);
                EXPECT_EQ(whole.size(), code_bytes(*c, v.size()));
                for (std::size_t block : {1, 3, 31, 33, 1000}) {
                    encode_state state;
                    std::vector<unsigned char> parts;
                    for (std::size_t at = 0; at < v.size(); at += block) {
                        const std::size_t n = std::min(block, v.size() - at);
                        c->encode(*c, v.data() + at, n, at + n == v.size(), r, state, parts);
                        // Bytes come only whole, and never ahead of the values.
                        EXPECT_LE(parts.size(), code_bytes(*c, at + n));
                    }
                    EXPECT_EQ(parts, whole) << "blocks of " << block;
                    EXPECT_EQ(state.start, start);
                    EXPECT_EQ(state.clipped, clipped);
                }
            }
}

}  // namespace
