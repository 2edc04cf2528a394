// The byte builder: little-endian fields, chunks and whole WAVE files for the tests.
#include "wave_bytes.h"

std::string le16(std::uint32_t v)
{
    // Bits above the low 16 are dropped, so 0x12345 gives the bytes 45 23.
    std::string s;
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
    return s;
}

std::string le32(std::uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

std::string chunk_declared(const std::string& id, std::uint32_t size, const std::string& body)
{
    return id + le32(size) + body;
}

std::string chunk(const std::string& id, const std::string& body)
{
    // The size is taken before padding: a 3-byte body declares 3 but the chunk occupies 12 bytes.
    std::string c = chunk_declared(id, static_cast<std::uint32_t>(body.size()), body);
    if (body.size() % 2)
        c += '\0';
    return c;
}

std::string fmt_body(int channels, int bits, int block_align, int tag, std::uint32_t rate)
{
    // Negative arguments wrap, so -1 channels is stored as FF FF; the byte rate wraps modulo 2^32
    // too.
    return le16(static_cast<std::uint32_t>(tag)) + le16(static_cast<std::uint32_t>(channels)) +
           le32(rate) + le32(rate * static_cast<std::uint32_t>(block_align)) +
           le16(static_cast<std::uint32_t>(block_align)) + le16(static_cast<std::uint32_t>(bits));
}

std::string fmt_extensible_body(int channels, int bits, int valid, int block_align, int subformat,
                                std::uint32_t rate)
{
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
    const std::string tail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // 22 counts what follows it: 2 valid bits, 4 speaker mask, 16 GUID.
    return fmt_body(channels, bits, block_align, 0xFFFE, rate) + le16(22) +
           le16(static_cast<std::uint32_t>(valid)) + le32(channels == 1 ? 4 : 3) +
           le16(static_cast<std::uint32_t>(subformat)) + tail;
}

std::string fmt_chunk(int channels, int bits)
{
    // Bits round up to whole bytes: 12-bit stereo aligns to 4.
    return chunk("fmt ", fmt_body(channels, bits, channels * ((bits + 7) / 8)));
}

std::string riff(const std::string& chunks)
{
    // The 4 covers "WAVE"; pad bytes in the chunks count too.
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string samples16(const std::vector<int>& values)
{
    std::string s;
    for (int v : values)
        s += le16(static_cast<std::uint32_t>(v) & 0xFFFF);
    return s;
}

std::string wav16(const std::vector<int>& values, int channels)
{
    // Values are interleaved: with two channels, four values make two frames.
    return riff(fmt_chunk(channels, 16) + chunk("data", samples16(values)));
}
