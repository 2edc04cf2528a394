// 4-bit IMA ADPCM: the standard step and index tables, two samples a byte
// (the earlier in the low nibble, as IMA ADPCM WAVE files order them), one
// headerless stream a sound whose predictor starts at 0 and whose step
// index starts where the encoder chose, so that any standard IMA decoder
// plays the same samples; the decoder on the chip steps it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "codec/codec.h"
#include "emit/c_text.h"

namespace {

const std::int32_t steps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// How the step index moves after each code, by its magnitude.
const int index_moves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The decoder's state: the last sample and the step index.
struct ima_state {
    std::int32_t predictor = 0;
    int index = 0;
};

// One code decoded: the state moved, the new sample returned.
std::int32_t step(ima_state& s, unsigned nibble)
{
    const std::int32_t size = steps[s.index];
    std::int32_t diff = size >> 3;
    if (nibble & 4)
        diff += size;
    if (nibble & 2)
        diff += size >> 1;
    if (nibble & 1)
        diff += size >> 2;
    s.predictor = std::max(-32768, std::min(32767, nibble & 8 ? s.predictor - diff : s.predictor + diff));
    s.index = std::max(0, std::min(88, s.index + index_moves[nibble & 7]));
    return s.predictor;
}

// The packed state of the interface: the index in the low byte, the
// predictor's 16 bits above it; a sound's start is its index alone.
ima_state unpack(std::uint32_t state)
{
    ima_state s;
    s.index = std::min<int>(88, static_cast<int>(state & 0xFF));
    s.predictor = static_cast<std::int16_t>(static_cast<std::uint16_t>(state >> 8));
    return s;
}

std::uint32_t pack(const ima_state& s)
{
    return static_cast<std::uint32_t>(s.index) | std::uint32_t{static_cast<std::uint16_t>(s.predictor)} << 8;
}

// The samples a sound is coded towards: its values at full scale of the
// peak level, clipped to the 16 bits of the decoder's samples.
std::vector<std::int32_t> targets(const std::vector<std::int32_t>& values, std::int32_t peak, std::uint64_t& clipped)
{
    std::vector<std::int32_t> t(values.size());
    clipped = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int64_t v = peak == 32768 ? values[i] : (std::int64_t{values[i]} * 32768 + (values[i] < 0 ? -peak / 2 : peak / 2)) / peak;
        if (v > 32767 || v < -32768)
            ++clipped;
        t[i] = static_cast<std::int32_t>(std::max<std::int64_t>(-32768, std::min<std::int64_t>(32767, v)));
    }
    return t;
}

// Each code the one whose sample lies nearest the value.
std::uint64_t encode(const codec&, const std::vector<std::int32_t>& values, const encode_request& r,
                     std::vector<unsigned char>& bytes, std::uint32_t& start)
{
    std::uint64_t clipped = 0;
    const std::vector<std::int32_t> want = targets(values, r.peak, clipped);
    bytes.assign((values.size() + 1) / 2, 0);
    ima_state s;
    start = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        unsigned best = 0;
        std::int64_t least = -1;
        for (unsigned nibble = 0; nibble < 16; ++nibble) {
            ima_state trial = s;
            const std::int64_t e = step(trial, nibble) - want[i];
            if (least < 0 || e * e < least) {
                least = e * e;
                best = nibble;
            }
        }
        step(s, best);
        bytes[i / 2] = static_cast<unsigned char>(bytes[i / 2] | best << (i % 2 * 4));
    }
    return clipped;
}

// A decoded sample as the chip sends it: at the peak level of the tables
// (the standard samples themselves at full scale).
std::int32_t at_peak(std::int32_t sample, std::int32_t peak)
{
    return peak == 32768 ? sample : sample * peak / 32768;
}

void decode(const codec&, const unsigned char* bytes, std::size_t n, std::int32_t peak, const dac&,
            std::int16_t* samples, std::uint32_t& state)
{
    ima_state s = unpack(state);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = static_cast<std::int16_t>(at_peak(step(s, (bytes[i / 2] >> (i % 2 * 4)) & 15), peak));
    state = pack(s);
}

c_decoder chip(const codec&, const c_request& r)
{
    const std::string& p = r.prefix;
    const std::string table = p + "_ima_steps";
    c_decoder d;
    d.declarations = "\n/* IMA ADPCM's step sizes: " + table + "[index]. */\nextern " + p + "_STORAGE const uint16_t " +
                     table + "[89];\n\n";
    d.state = "    int16_t predictor;       /* IMA ADPCM: the last sample */\n"
              "    uint8_t index;           /* IMA ADPCM: the step size's place in " + table + " */\n"
              "    uint8_t code;            /* IMA ADPCM: the byte whose high nibble comes next */\n"
              "    uint8_t high;            /* IMA ADPCM: whether it comes next */\n";
    d.start = "    p->predictor = 0;\n    p->index = (uint8_t)s.start;\n    p->high = 0;\n";
    std::string scaled = "    p->predictor = (int16_t)sample;\n";
    if (r.peak != 32768)
        scaled += "    sample = sample * " + std::to_string(r.peak) + " / 32768;\n";
    d.step = "    uint8_t nibble;\n    uint16_t size, diff;\n    int32_t sample;\n"
             "    if (p->high) {\n        nibble = (uint8_t)(p->code >> 4);\n    } else {\n"
             "        p->code = " + p + "_READ_BYTE(p->codes++);\n        nibble = (uint8_t)(p->code & 15);\n    }\n"
             "    p->high ^= 1;\n"
             "    size = (uint16_t)" + p + "_READ_WORD(&" + table + "[p->index]);\n"
             "    diff = (uint16_t)(size >> 3);\n"
             "    if (nibble & 4)\n        diff = (uint16_t)(diff + size);\n"
             "    if (nibble & 2)\n        diff = (uint16_t)(diff + (size >> 1));\n"
             "    if (nibble & 1)\n        diff = (uint16_t)(diff + (size >> 2));\n"
             "    sample = (nibble & 8) ? (int32_t)p->predictor - diff : (int32_t)p->predictor + diff;\n"
             "    if (sample > 32767)\n        sample = 32767;\n    else if (sample < -32768)\n        sample = -32768;\n" +
             scaled +
             "    if (nibble & 4) {\n        p->index = (uint8_t)(p->index + ((nibble & 3) + 1) * 2);\n"
             "        if (p->index > 88)\n            p->index = 88;\n    } else if (p->index > 0) {\n"
             "        --p->index;\n    }\n" +
             dac_c_return(r.out, "sample");
    d.definitions = "\n" + p + "_STORAGE const uint16_t " + table + "[89] = {";
    append_rows(d.definitions, 89, {}, [&](std::size_t k) { return steps[k]; });
    d.definitions += "\n};\n";
    d.bytes = 89 * 2;
    return d;
}

}  // namespace

extern const codec ima4_codec = {
    "ima4", "4-bit IMA ADPCM", "IMA ADPCM", "-c ima4", 4, nullptr, nullptr, true, encode, decode, chip,
};
