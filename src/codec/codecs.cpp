// The registry of the coders: a new coder is a file of its own and a line
// here.
#include "codec/codec.h"

#include "core/diagnostics.h"

// Keeps the one list of coders that both the lookup by name and the unknown-name message walk, so
// that a coder added to it is at once found and named, and runs a coder's block interface over a
// sound held whole.
extern const codec mulaw_codec;
extern const codec linear_codec;
extern const codec pcm8_codec, pcm8s1_codec, pcm8s2_codec;
extern const codec ima4_codec;

const std::vector<const codec*>& codecs()
{
    static const std::vector<const codec*> all = {&mulaw_codec, &linear_codec, &pcm8_codec, &pcm8s1_codec, &pcm8s2_codec,
                                                 &ima4_codec};
    return all;
}

const codec* find_codec(const std::string& name)
{
    for (const codec* c : codecs())
        if (name == c->name)
            return c;
    return nullptr;
}

namespace text {

std::string unknown_coder(const char* name, const char* extra)
{
    std::string names;
    for (const codec* c : codecs())
        names += (names.empty() ? "" : ", ") + std::string(c->name);
    if (extra)
        names += std::string(", ") + extra;
    return "no coder is named " + one_line(name) + " (" + names + ")";
}

}  // namespace text

std::uint64_t code_bytes(const codec& c, std::uint64_t samples)
{
    // Rounded up to a whole byte: 3 samples of 4 bits are 12 bits, and (12 + 7) / 8 gives 2 bytes.
    return (samples * static_cast<std::uint64_t>(c.bits) + 7) / 8;
}

std::uint64_t encode_sound(const codec& c, const std::vector<std::int32_t>& values, const encode_request& r,
                           std::vector<unsigned char>& bytes, std::uint32_t& start)
{
    encode_state s;
    bytes.clear();
    bytes.reserve(code_bytes(c, values.size()));
    // A fresh state and last set make this one call the whole sound; start and clipped are final
    // only once it returns.
    c.encode(c, values.data(), values.size(), true, r, s, bytes);
    start = s.start;
    return s.clipped;
}
