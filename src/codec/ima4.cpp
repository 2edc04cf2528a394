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
    // The sample is kept plus 32768, unsigned: each step is then 16-bit
    // arithmetic, its clamps comparisons, and the DAC's level a shift.
    d.state = "    uint16_t sample;         /* IMA ADPCM: the last sample + 32768 */\n"
              "    uint8_t index;           /* IMA ADPCM: the step size's place in " + table + " */\n"
              "    uint8_t high;            /* IMA ADPCM: 16 + the high nibble still to come, or 0 */\n";
    d.start = "    p->sample = 32768u;\n    p->index = (uint8_t)s.start;\n    p->high = 0;\n";
    // The state in locals while a step runs, so that an 8-bit chip keeps
    // it in registers; the halves of the step size each made from the one
    // before, one shift each.
    std::string level = dac_c_return(r.out, "sample");
    if (r.peak != 32768)  // at a lower peak level, scaled down as the desk's samples are
        level = "    sample = (uint16_t)(((int32_t)sample - 32768) * " + std::to_string(r.peak) + " / 32768 + 32768);\n" +
                level;
    d.step = "    uint16_t sample = p->sample, size, half, quarter, diff;\n    uint8_t index = p->index, nibble = p->high;\n"
             "    if (nibble) {\n        nibble &= 15;\n        p->high = 0;\n    } else {\n"
             "        const uint8_t code = " + p + "_READ_BYTE(p->codes++);\n"
             "        p->high = (uint8_t)(16 | code >> 4);\n        nibble = (uint8_t)(code & 15);\n    }\n"
             "    size = (uint16_t)" + p + "_READ_WORD(&" + table + "[index]);\n"
             "    half = size >> 1;\n    quarter = half >> 1;\n    diff = quarter >> 1;\n"
             "    if (nibble & 4)\n        diff = (uint16_t)(diff + size);\n"
             "    if (nibble & 2)\n        diff = (uint16_t)(diff + half);\n"
             "    if (nibble & 1)\n        diff = (uint16_t)(diff + quarter);\n"
             "    if (nibble & 8)\n        sample = diff > sample ? 0u : (uint16_t)(sample - diff);\n"
             "    else if ((uint16_t)(sample + diff) < sample)\n        sample = 65535u;\n"
             "    else\n        sample = (uint16_t)(sample + diff);\n"
             "    if (nibble & 4) {\n        index = (uint8_t)(index + ((nibble & 3) + 1) * 2);\n"
             "        if (index > 88)\n            index = 88;\n    } else if (index > 0) {\n"
             "        --index;\n    }\n"
             "    p->sample = sample;\n    p->index = index;\n" + level;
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
