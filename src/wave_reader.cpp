#include "wave_reader.h"

#include <cstdio>
#include <cstring>

namespace {

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A chunk body's length including its pad byte; 64 bits, so an odd size
// near 2^31 rounds up without overflow.
std::int64_t padded(std::int32_t size)
{
    return std::int64_t{size} + (size & 1);
}

// Compares a chunk id with a lower-case name, folding only A to Z.
bool id_equals(const char* id, const char* name)
{
    for (; *id && *name; ++id, ++name) {
        char c = *id;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *name)
            return false;
    }
    return *id == *name;
}

bool read_chunk_header(reader& in, chunk_header& h)
{
    unsigned char raw[8];
    if (read_bytes(in, raw, 8) < 8)
        return false;
    std::memcpy(h.id, raw, 4);
    h.id[4] = '\0';
    h.size = static_cast<std::int32_t>(le32(raw + 4));
    return true;
}

void unexpected_end()
{
    std::printf("Unexpected end of data\n");
}

}  // namespace

void flush_chunk(reader& in, std::int32_t size)
{
    std::int64_t count = padded(size);
    if (count > 0)
        skip_bytes(in, static_cast<std::uint64_t>(count));
}

bool read_format_chunk(reader& in, std::int32_t size, wave_format& format)
{
    unsigned char raw[16];
    if (read_bytes(in, raw, 14) < 14) {
        unexpected_end();
        return false;
    }
    wave_format f;
    f.format_tag = static_cast<std::int16_t>(le16(raw));
    f.channels = static_cast<std::int16_t>(le16(raw + 2));
    f.sample_rate = le32(raw + 4);
    f.bytes_per_second = le32(raw + 8);
    f.block_align = static_cast<std::int16_t>(le16(raw + 12));
    // A frame must fit the 16-byte frame buffer.
    if (f.format_tag != 1 || f.channels < 1 || f.channels > 2 || f.block_align < 0 ||
        f.block_align > 16) {
        std::printf("Unknown audio format\n");
        return false;
    }
    if (read_bytes(in, raw + 14, 2) < 2) {
        unexpected_end();
        return false;
    }
    f.bits_per_sample = static_cast<std::int16_t>(le16(raw + 14));
    std::printf("%d bit data, Channels = %d\n", f.bits_per_sample, f.channels);
    format = f;
    // The 16 bytes are taken whatever the declared size; only a longer
    // chunk has more to pass over.
    if (size > 16)
        flush_chunk(in, size - 16);
    return true;
}

outcome walk_chunks(reader& in, writer& out, const run_settings& settings,
                    unsigned char* frame_buffer, code_table& table)
{
    unsigned char raw[12];
    if (read_bytes(in, raw, 12) < 12) {
        unexpected_end();
        return outcome::failed;
    }
    riff_header riff;
    std::memcpy(riff.id, raw, 4);
    riff.riff_size = le32(raw + 4);
    std::memcpy(riff.form, raw + 8, 4);
    if (std::memcmp(riff.id, "RIFF", 4) != 0) {
        std::printf("Not a RIFF file\n");
        return outcome::fatal;
    }
    if (std::memcmp(riff.form, "WAVE", 4) != 0) {
        std::printf("Unknown RIFF type\n");
        return outcome::fatal;
    }

    outcome result = outcome::ok;
    bool format_seen = false;
    bool data_seen = false;  // a data chunk after the format was converted
    wave_format format;
    while (!in.eof) {
        chunk_header h;
        if (!read_chunk_header(in, h)) {
            if (settings.verbose)
                std::printf("End of file.\n");
            break;
        }
        if (settings.verbose)
            std::printf("Processing chunk... %s, %ld bytes\n", h.id, static_cast<long>(h.size));

        if (id_equals(h.id, "fmt ")) {
            if (!read_format_chunk(in, h.size, format))
                return outcome::fatal;
            format_seen = true;
        } else if (id_equals(h.id, "data")) {
            if (!format_seen) {
                std::printf("No header detected before data!\n");
                flush_chunk(in, h.size);
                result = outcome::failed;
                continue;
            }
            chunk_result r =
                convert_data_chunk(in, h.size, format, settings, frame_buffer, table, out);
            if (!r.ok)
                return outcome::fatal;
            data_seen = true;
            // A size with the top bit set (a placeholder of a file written
            // to a pipe, or 2 GiB or more) converts nothing: audio is lost.
            if (h.size < 0)
                result = outcome::failed;
            // On to the padded end: at most the pad byte is left, since the
            // frames stop at or past the declared size.  Bytes a last frame
            // took past that end are not given back.
            std::int64_t count = std::int64_t{r.remaining} + (h.size & 1);
            if (count > 0)
                skip_bytes(in, static_cast<std::uint64_t>(count));
        } else {
            flush_chunk(in, h.size);
        }
    }
    // A file without any data chunk gave no audio at all.
    if (!data_seen)
        result = outcome::failed;
    return result;
}
