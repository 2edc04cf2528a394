// The bench's driver of the ima4 coder: a 16-bit mono WAVE file coded at a
// search level, its codes, start and decoded sound written, and the CPU
// time of the coding printed.
//
//   ima4_encode SEARCH IN.wav CODES START OUT.wav
//
// prints "SAMPLES RATE SECONDS": the CPU seconds of encode alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "codec/codec.h"

// Without extern, a const here would be local to this file; it stands outside the unnamed
// namespace to name the coder defined elsewhere.
extern const codec ima4_codec;

namespace {

// Works down from the highest byte, so 34 12 gives 0x1234. The caller must know that the bytes are
// there, and v holds at most 4.
std::uint32_t le(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The samples and rate of a 16-bit mono PCM WAVE file; false if it is not one.
bool read_wave(const char* name, std::vector<std::int32_t>& values, std::uint32_t& rate)
{
    FILE* f = std::fopen(name, "rb");
    if (!f)
        return false;
    std::vector<unsigned char> b;
    unsigned char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = le(&b[at + 4], 4);
        const unsigned char* body = &b[at + 8];
        // A chunk that declares more than the file holds is read as far as the file goes.
        const std::size_t have = std::min<std::size_t>(size, b.size() - at - 8);
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && have >= 16) {
            if (le(body, 2) != 1 || le(body + 2, 2) != 1 || le(body + 14, 2) != 16)
                return false;
            rate = le(body + 4, 4);
            format = true;
        } else if (std::memcmp(&b[at], "data", 4) == 0 && format) {
            // An odd last byte is dropped: 5 bytes give 2 samples. The casts through 16 bits
            // restore the sign, so FF FF becomes -1.
            for (std::size_t i = 0; i + 1 < have; i += 2)
                values.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(le(body + i, 2))));
            // The first data chunk after the format ends the search, even an empty one, which
            // succeeds with no samples.
            return true;
        }
        // Chunks are padded to an even length that size leaves out: a size of 5 moves on 14 bytes.
        // A data chunk ahead of the format is passed over here too.
        at += 8 + size + (size & 1);
    }
    return false;
}

void put_le(std::vector<unsigned char>& b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

bool write_file(const char* name, const std::vector<unsigned char>& b)
{
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose is called before ok is tested, so a short write still closes the file; its result
    // counts because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: ima4_encode SEARCH IN.wav CODES START OUT.wav\n");
        return 2;
    }
    std::vector<std::int32_t> values;
    std::uint32_t rate = 0;
    if (!read_wave(argv[2], values, rate)) {
        std::fprintf(stderr, "ima4_encode: %s: not a 16-bit mono PCM WAVE file\n", argv[2]);
        return 1;
    }
    encode_request r;
    r.search = std::atoi(argv[1]);
    std::vector<unsigned char> bytes;
    std::uint32_t start = 0;
    // clock gives the processor time of the process, so reading the input and decoding stay
    // outside the two calls.
    const std::clock_t begun = std::clock();
    encode_sound(ima4_codec, values, r, bytes, start);
    const double seconds = static_cast<double>(std::clock() - begun) / CLOCKS_PER_SEC;

    std::vector<std::int16_t> samples(values.size());
    // decode works on a copy, so start is still the encoder's when it is written out below.
    std::uint32_t state = start;
    ima4_codec.decode(ima4_codec, bytes.data(), values.size(), 32768, dac{}, samples.data(), state);
    std::vector<unsigned char> out;
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size omits the first 8 of the header's 44 bytes: 1000 samples make data 2000, this
    // field 2036 and the file 2044 bytes.
    put_le(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 1, 2);
    put_le(out, rate, 4);
    put_le(out, rate * 2, 4);
    put_le(out, 2, 2);
    put_le(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_le(out, data, 4);
    for (std::int16_t s : samples)
        put_le(out, static_cast<std::uint16_t>(s), 2);
    const std::string text = std::to_string(start) + "\n";
    // The first write to fail skips those after it; files already written stay.
    if (!write_file(argv[3], bytes) || !write_file(argv[4], std::vector<unsigned char>(text.begin(), text.end())) ||
        !write_file(argv[5], out)) {
        std::fprintf(stderr, "ima4_encode: cannot write the outputs\n");
        return 1;
    }
    std::printf("%zu %u %.6f\n", values.size(), rate, seconds);
    return 0;
}
