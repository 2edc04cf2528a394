// 4-bit IMA ADPCM: the standard step and index tables, two samples a byte
// (the earlier in the low nibble, as IMA ADPCM WAVE files order them), one
// headerless stream a sound whose predictor starts at 0 and whose step
// index starts where the encoder chose, so that any standard IMA decoder
// plays the same samples; the decoder on the chip steps it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The peak level the samples are scaled by: one above full scale is full
// scale, the 16 bits of the decoder's samples holding the values as they
// are.
std::int32_t full_scale(std::int32_t peak)
{
    return std::min<std::int32_t>(peak, 32768);
}

// The sample a value is coded towards: the value at full scale of the
// peak level, clipped to the 16 bits of the decoder's samples (counted).
std::int32_t target(std::int32_t value, std::int32_t peak, std::uint64_t& clipped)
{
    const std::int64_t v = peak == 32768 ? value : (std::int64_t{value} * 32768 + (value < 0 ? -peak / 2 : peak / 2)) / peak;
    if (v > 32767 || v < -32768)
        ++clipped;
    return static_cast<std::int32_t>(std::max<std::int64_t>(-32768, std::min<std::int64_t>(32767, v)));
}

// Codes into bytes as they are made, two a byte, the earlier in the low
// nibble: a byte is appended once both are known.
struct nibbles {
    unsigned low = 0;
    bool half = false;
};

void put(nibbles& p, unsigned nibble, std::vector<unsigned char>& bytes)
{
    if (p.half)
        bytes.push_back(static_cast<unsigned char>(p.low | nibble << 4));
    else
        p.low = nibble;
    p.half = !p.half;
}

void put_last(nibbles& p, std::vector<unsigned char>& bytes)
{
    if (p.half)
        bytes.push_back(static_cast<unsigned char>(p.low));
    p.half = false;
}

// The sample step() gives for each of the 8 magnitudes at each step index:
// size x (2m + 1) / 8 as the decoder sums it, shift by shift.
struct diff_table {
    std::int32_t diff[89][8];
};

diff_table make_diffs()
{
    diff_table t;
    for (int i = 0; i < 89; ++i)
        for (unsigned m = 0; m < 8; ++m) {
            const std::int32_t size = steps[i];
            t.diff[i][m] = (size >> 3) + (m & 4 ? size : 0) + (m & 2 ? size >> 1 : 0) + (m & 1 ? size >> 2 : 0);
        }
    return t;
}

// Each code the one whose sample lies nearest the value, from step index 0.
struct nearest_state {
    ima_state s;
    nibbles out;
};

void encode_nearest(nearest_state& n, std::int32_t want, std::vector<unsigned char>& bytes)
{
    unsigned best = 0;
    std::int64_t least = -1;
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
        ima_state trial = n.s;
        const std::int64_t e = step(trial, nibble) - want;
        if (least < 0 || e * e < least) {
            least = e * e;
            best = nibble;
        }
    }
    step(n.s, best);
    put(n.out, best, bytes);
}

// The search: a beam of decoder states, each the end of the least-error
// coding found to it.  States are told apart by their step index and by
// their predictor to within a cell of 2^shift, so that the beam holds
// states of many step sizes rather than many near copies of one: the
// coding that a sudden loud passage needs keeps a state that is ready for
// it.  Each sample every state is tried with all 16 codes; a code is
// kept if its error lies within a margin of the best, the margin moved
// sample by sample so that about `width` states go on (at most width).  A
// code is written once it lies `delay` samples behind the best coding, and
// the states that differ from it there are dropped.
const int delay = 32;

struct search_level {
    std::size_t width;  // states kept each sample
    int shift;          // the predictor cells: 2^shift of the 16-bit scale
};

// What each search asks: 0 (the default) keeps 8 states in cells of 4096;
// each step above it twice as many in cells half the size, up to 6 (512
// states in cells of 64), each step about twice the time; a negative
// search takes the nearest code each sample from step index 0, which
// searches nothing.
search_level level(int search)
{
    const int s = std::min(search, 6);
    return {std::size_t{8} << s, 12 - s};
}

// The error is weighed through 1 + 0.55 z^-1 - 0.255 z^-2 ((1 + 0.85 z^-1)
// x (1 - 0.3 z^-1), minimum phase), in 4096ths: the least weighed error
// leaves the coding noise less in the band the ear is given (20 Hz to 0.85
// of the Nyquist frequency) and more near the Nyquist frequency, about 1.2
// dB more in-band SNR than the plain squared error on speech.
const std::int32_t weights[2] = {2253, -1044};

// A coding of the samples so far: the decoder's state after it, its
// squared error, the step index it started at and its last 32 codes (the
// latest in the low nibble of recent[0]).
struct path {
    std::int64_t cost;
    std::int32_t predictor;
    int index;
    int start;
    std::int32_t errors[2];  // of its last two samples, the latest first
    std::uint64_t recent[2];
};

// The best coding found to a cell this sample: its parent and its code.
struct cell {
    std::int64_t cost;
    std::int32_t predictor;
    std::int32_t error;
    std::uint32_t stamp;  // the sample it was last reached in, plus one
    std::uint16_t parent;
    std::uint8_t nibble;
    std::uint8_t index;
};

// The search between the blocks of a sound: the beam, its cells and the
// codes it has not written yet.
struct searcher {
    std::int32_t change[89][16];  // the sample each code adds to the predictor at each step index
    search_level l;
    int shift;
    std::vector<cell> cells;
    std::vector<std::uint32_t> reached;
    std::vector<path> paths, next;
    std::int64_t margin = std::int64_t{1} << 24;
    std::uint64_t t = 0;          // the samples searched
    nibbles out;
};

void begin_search(searcher& z, const search_level& l)
{
    static const diff_table table = make_diffs();
    for (int i = 0; i < 89; ++i)
        for (int n = 0; n < 16; ++n)
            z.change[i][n] = n & 8 ? -table.diff[i][n & 7] : table.diff[i][n & 7];
    z.l = l;
    z.shift = std::max(0, std::min(16, l.shift));
    z.cells.resize(std::size_t{89} << (16 - z.shift));
    for (cell& c : z.cells)
        c.stamp = 0;
    // Every start index is a coding of nothing, of no error.
    for (int i = 0; i < 89; ++i)
        z.paths.push_back({0, 0, i, i, {0, 0}, {0, 0}});
}

// One sample searched; a code written once it lies delay samples behind,
// the start set with the first.
void search(searcher& z, std::int32_t x, encode_state& s, std::vector<unsigned char>& bytes)
{
    const search_level& l = z.l;
    const int shift = z.shift;
    std::vector<cell>& cells = z.cells;
    std::vector<std::uint32_t>& reached = z.reached;
    std::vector<path>& paths = z.paths;
    std::vector<path>& next = z.next;
    std::int64_t& margin = z.margin;
    const std::uint64_t t = z.t++;
    const std::uint32_t stamp = static_cast<std::uint32_t>(t + 1);
    reached.clear();
    std::int64_t best = INT64_MAX, bar = INT64_MAX;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const path& p = paths[k];
        if (p.cost > bar)
            continue;
        const std::int32_t* d = z.change[p.index];
        std::int64_t cost[16];
        std::int32_t sample[16];
        // The sample whose distance is the weighed error.
        const std::int32_t felt = x - ((weights[0] * p.errors[0] + weights[1] * p.errors[1] + 2048) >> 12);
        for (int n = 0; n < 16; ++n) {
            sample[n] = std::max(-32768, std::min(32767, p.predictor + d[n]));
            const std::int64_t e = sample[n] - felt;
            cost[n] = p.cost + e * e;
        }
        for (int n = 0; n < 16; ++n) {
            if (cost[n] > bar)
                continue;
            const int index = std::max(0, std::min(88, p.index + index_moves[n & 7]));
            const std::uint32_t id = static_cast<std::uint32_t>(index) << (16 - shift) |
                                     static_cast<std::uint32_t>(sample[n] + 32768) >> shift;
            cell& c = cells[id];
            if (c.stamp != stamp) {
                c.stamp = stamp;
                reached.push_back(id);
            } else if (c.cost <= cost[n]) {
                continue;
            }
            c.cost = cost[n];
            c.predictor = sample[n];
            c.error = sample[n] - x;
            c.parent = static_cast<std::uint16_t>(k);
            c.nibble = static_cast<std::uint8_t>(n);
            c.index = static_cast<std::uint8_t>(index);
            if (cost[n] < best) {
                best = cost[n];
                bar = best > INT64_MAX - margin ? INT64_MAX : best + margin;
            }
        }
    }
    // The cells within the margin of the best go on, at most width of them.
    std::size_t n = 0;
    for (std::uint32_t id : reached)
        if (cells[id].cost <= bar)
            reached[n++] = id;
    reached.resize(n);
    if (n > l.width) {
        std::nth_element(reached.begin(), reached.begin() + static_cast<std::ptrdiff_t>(l.width - 1), reached.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return cells[a].cost < cells[b].cost; });
        reached.resize(l.width);
        margin -= margin / 4;
    } else if (n < l.width - l.width / 4) {
        margin = margin > INT64_MAX / 2 ? margin : margin + margin / 4 + 1;
    }
    next.clear();
    std::size_t top = 0;
    for (std::uint32_t id : reached) {
        const cell& c = cells[id];
        const path& p = paths[c.parent];
        path q;
        q.cost = c.cost;
        q.predictor = c.predictor;
        q.index = c.index;
        q.start = p.start;
        q.errors[0] = c.error;
        q.errors[1] = p.errors[0];
        q.recent[0] = p.recent[0] << 4 | c.nibble;
        q.recent[1] = p.recent[1] << 4 | p.recent[0] >> 60;
        if (!next.empty() && c.cost < next[top].cost)
            top = next.size();
        next.push_back(q);
    }
    if (t >= delay) {
        // The code of sample t - delay left the recent codes now: the
        // best coding's is written, and the codings that differ in it or
        // in the start are dropped.
        const std::uint64_t* r = paths[cells[reached[top]].parent].recent;
        const unsigned nibble = static_cast<unsigned>(r[1] >> 60);
        const int begun = next[top].start;
        if (t == delay)
            s.start = static_cast<std::uint32_t>(begun);
        put(z.out, nibble, bytes);
        std::size_t kept = 0;
        for (std::size_t k = 0; k < next.size(); ++k)
            if (static_cast<unsigned>(paths[cells[reached[k]].parent].recent[1] >> 60) == nibble &&
                next[k].start == begun)
                next[kept++] = next[k];
        next.resize(kept);
        top = 0;
        for (std::size_t k = 1; k < next.size(); ++k)
            if (next[k].cost < next[top].cost)
                top = k;
    }
    // The best first, so that the margin is near its least from the start.
    std::swap(next[0], next[top]);
    paths.swap(next);
}

// The end of the sound: the best coding's last codes written.
void end_search(searcher& z, encode_state& s, std::vector<unsigned char>& bytes)
{
    const path* best = &z.paths[0];
    for (const path& p : z.paths)
        if (p.cost < best->cost)
            best = &p;
    s.start = static_cast<std::uint32_t>(best->start);
    const std::size_t held = static_cast<std::size_t>(std::min<std::uint64_t>(z.t, delay));
    for (std::size_t j = held; j-- > 0;)
        put(z.out, static_cast<unsigned>((j < 16 ? best->recent[0] >> (4 * j) : best->recent[1] >> (4 * (j - 16))) & 15),
            bytes);
    put_last(z.out, bytes);
}

// The state of either way of coding between blocks.
struct encoder {
    nearest_state nearest;
    searcher search;
};

void encode(const codec&, const std::int32_t* values, std::size_t n, bool last, const encode_request& r,
            encode_state& s, std::vector<unsigned char>& bytes)
{
    if (!s.own) {
        auto e = std::make_shared<encoder>();
        if (r.search >= 0)
            begin_search(e->search, level(r.search));
        s.own = e;
    }
    encoder& e = *static_cast<encoder*>(s.own.get());
    const std::int32_t peak = full_scale(r.peak);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t want = target(values[i], peak, s.clipped);
        if (r.search < 0)
            encode_nearest(e.nearest, want, bytes);
        else
            search(e.search, want, s, bytes);
    }
    if (!last)
        return;
    if (r.search < 0)
        put_last(e.nearest.out, bytes);
    else if (e.search.t > 0)
        end_search(e.search, s, bytes);
}

// A decoded sample as the chip sends it: at the peak level of the tables
// (the standard samples themselves at full scale).
std::int32_t at_peak(std::int32_t sample, std::int32_t peak)
{
    peak = full_scale(peak);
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
    // before, one shift each; the index moved where the step's largest
    // term is added, one test of that bit for both.
    std::string level = dac_c_return(r.out, "sample");
    if (full_scale(r.peak) != 32768)  // at a lower peak level, scaled down as the desk's samples are
        level = "    sample = (uint16_t)(((int32_t)sample - 32768) * " + std::to_string(full_scale(r.peak)) +
                " / 32768 + 32768);\n" +
                level;
    d.step = "    uint16_t sample = p->sample, size, half, quarter, diff;\n    uint8_t index = p->index, nibble = p->high;\n"
             "    if (nibble) {\n        nibble &= 15;\n        p->high = 0;\n    } else {\n"
             "        const uint8_t code = " + p + "_READ_BYTE(p->codes++);\n"
             "        p->high = (uint8_t)(16 | code >> 4);\n        nibble = (uint8_t)(code & 15);\n    }\n"
             "    size = (uint16_t)" + p + "_READ_WORD(&" + table + "[index]);\n"
             "    half = size >> 1;\n    quarter = half >> 1;\n    diff = quarter >> 1;\n"
             "    if (nibble & 4) {\n        diff = (uint16_t)(diff + size);\n"
             "        index = (uint8_t)(index + ((nibble & 3) + 1) * 2);\n"
             "        if (index > 88)\n            index = 88;\n    } else if (index > 0) {\n"
             "        --index;\n    }\n"
             "    if (nibble & 2)\n        diff = (uint16_t)(diff + half);\n"
             "    if (nibble & 1)\n        diff = (uint16_t)(diff + quarter);\n"
             "    if (nibble & 8)\n        sample = diff > sample ? 0u : (uint16_t)(sample - diff);\n"
             "    else if ((uint16_t)(sample + diff) < sample)\n        sample = 65535u;\n"
             "    else\n        sample = (uint16_t)(sample + diff);\n"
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
