// make_wave: writes a PCM WAVE file holding a sine tone, for the demo, the
// benchmarks and the tests.
//
//   make_wave [-d seconds] [-r rate] [-c channels] [-b bits] [-f hertz]
//             [-a amplitude] [-L list_bytes] [-T declared_data_bytes] out.wav
//
// Defaults: 1 second, 8000 Hz, mono, 16 bits, 440 Hz, amplitude 0.8 of
// full scale.  Stereo puts the tone a fifth higher on the right channel.
// -L puts a LIST chunk of that many zero bytes before the data; -T makes the
// data chunk declare that size whatever it holds (for damaged-file tests).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Appends the low 16 bits of v, least significant byte first, as WAVE files need on any host;
// 0x1234 becomes 34 12. Higher bits are dropped by the casts.
void put16(std::vector<unsigned char>& b, std::uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// Low half first, so the two put16 calls together give a little-endian 32-bit value.
void put32(std::vector<unsigned char>& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

int usage()
{
    std::fprintf(stderr, "usage: make_wave [-d seconds] [-r rate] [-c channels] [-b bits] "
                         "[-f hertz] [-a amplitude] out.wav\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 1.0, hertz = 440.0, amplitude = 0.8;
    long rate = 8000, channels = 1, bits = 16;
    unsigned long long list_bytes = 0, declared = 0;
    // Kept apart from the value so that -T 0 can declare an empty data chunk.
    bool declared_given = false;
    const char* out_name = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option is a dash plus exactly one character with an argument after it. That argument
        // is consumed whatever it looks like, so negative numbers work as values.
        if (a[0] == '-' && a[1] && !a[2] && i + 1 < argc) {
            const char* v = argv[++i];
            switch (a[1]) {
            case 'd': seconds = std::atof(v); break;
            case 'r': rate = std::atol(v); break;
            case 'c': channels = std::atol(v); break;
            case 'b': bits = std::atol(v); break;
            case 'f': hertz = std::atof(v); break;
            case 'a': amplitude = std::atof(v); break;
            case 'L': list_bytes = std::strtoull(v, nullptr, 10); break;
            case 'T': declared = std::strtoull(v, nullptr, 10); declared_given = true; break;
            default: return usage();
            }
        } else if (!out_name) {
            out_name = a;
        } else {
            return usage();
        }
    }
    // atol and atof give 0 for text that is not a number, so a bad rate, channel count or bit
    // depth is rejected here.
    if (!out_name || rate < 1 || channels < 1 || channels > 2 ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32) || seconds < 0)
        return usage();

    const std::uint32_t width = static_cast<std::uint32_t>(bits / 8);
    const std::uint32_t align = width * static_cast<std::uint32_t>(channels);
    // The cast drops a partial frame: 0.5 seconds at 11025 Hz gives 5512 frames.
    const std::uint64_t frames = static_cast<std::uint64_t>(seconds * static_cast<double>(rate));
    const std::uint64_t data_bytes = frames * align;
    // Eight bytes of chunk header, the payload, and a pad byte when the payload is odd: 5 bytes
    // take 8 + 5 + 1 = 14.
    const std::uint64_t list_total = list_bytes ? 8 + list_bytes + (list_bytes & 1) : 0;
    // The RIFF size field has 32 bits and also counts 36 fixed bytes: 4 for WAVE, 24 for the fmt
    // chunk and 8 for the data header.
    if (data_bytes + list_total > 0xFFFFFFFFull - 36 || declared > 0xFFFFFFFFull) {
        std::fprintf(stderr, "make_wave: too long for a WAVE file\n");
        return 1;
    }

    std::FILE* f = std::fopen(out_name, "wb");
    if (!f) {
        std::perror(out_name);
        return 1;
    }
    std::vector<unsigned char> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // Uses the real data size even when -T is given, so only the data chunk's own field is
    // altered.
    put32(b, static_cast<std::uint32_t>(36 + list_total + data_bytes));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(channels));
    put32(b, static_cast<std::uint32_t>(rate));
    put32(b, static_cast<std::uint32_t>(rate) * align);
    put16(b, align);
    put16(b, static_cast<std::uint32_t>(bits));
    if (list_total) {
        b.insert(b.end(), {'L', 'I', 'S', 'T'});
        // The declared size leaves out the pad byte, though the loop below writes it.
        put32(b, static_cast<std::uint32_t>(list_bytes));
        for (std::uint64_t n = 0; n < list_total - 8; ++n) {
            b.push_back(0);
            // Flushing at 1 MiB keeps memory bounded; the headers gathered so far go out with the
            // first flush.
            if (b.size() >= (1u << 20)) {
                if (std::fwrite(b.data(), 1, b.size(), f) != b.size())
                    break;
                b.clear();
            }
        }
    }
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, static_cast<std::uint32_t>(declared_given ? declared : data_bytes));

    const double pi = 3.14159265358979323846;
    // Largest positive sample for the depth, such as 32767 for 16 bits.
    const double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1.0;
    for (std::uint64_t n = 0; n < frames; ++n) {
        for (long c = 0; c < channels; ++c) {
            double freq = c == 0 ? hertz : hertz * 1.5;
            // The phase is computed from n each time, so rounding errors do not build up over a
            // long tone.
            double x = amplitude * std::sin(2.0 * pi * freq * static_cast<double>(n) /
                                            static_cast<double>(rate));
            std::int64_t s = std::llround(x * full);
            // 8-bit WAVE samples are unsigned with silence at 128; the wider depths are signed.
            if (bits == 8)
                s += 128;
            // Emits the low bytes in little-endian order; a 16-bit sample of -2 becomes FE FF.
            for (std::uint32_t k = 0; k < width; ++k)
                b.push_back(static_cast<unsigned char>(static_cast<std::uint64_t>(s) >> (8 * k)));
        }
        if (b.size() >= (1u << 20)) {
            if (std::fwrite(b.data(), 1, b.size(), f) != b.size())
                break;
            b.clear();
        }
    }
    // Writes what is left in the buffer, which for a short file is everything, headers included.
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first in the expression so the file is closed even after a failed write, and
    // its result counts because buffered data may only reach the disk then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "make_wave: cannot write %s\n", out_name);
        return 1;
    }
    return 0;
}
