#include "wave_walk.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "convert.h"
#include "messages.h"

namespace {

// The 12 bytes at the start of the file.
struct riff_header {
    char id[4];                // "RIFF"
    std::uint32_t riff_size;   // not used: the walk goes to the physical end
    char form[4];              // "WAVE"
};

// The 8 bytes before every chunk body.
struct chunk_header {
    char id[5];           // the four id bytes and a NUL; an inner NUL ends it early
    std::int32_t size;    // body bytes that follow (a pad byte follows an odd body)
};

// A chunk body's length including its pad byte; 64 bits, so an odd size
// near 2^31 rounds up without overflow.
std::int64_t padded(std::int32_t size)
{
    return std::int64_t{size} + (size & 1);
}

// Passes over a chunk body of `size` bytes and its pad byte, by reading
// (the input may be a pipe).  A size of 0 or below passes over nothing.
void skip_chunk(reader& in, std::int32_t size)
{
    std::int64_t count = padded(size);
    if (count > 0)
        skip_bytes(in, static_cast<std::uint64_t>(count));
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
    h.size = static_cast<std::int32_t>(load_le32(raw + 4));
    return true;
}

// A short read's reason: the read error that ended the input, or what the
// caller says was missing.
std::string short_read(const reader& in, std::string missing)
{
    return in.reason ? reason::cannot_read(in.reason) : std::move(missing);
}

// ---- The format chunk.

// WAVE_FORMAT_EXTENSIBLE: the format tag of files above 16 bits, above two
// channels or above 48 kHz from many tools, with the real format in a
// subformat GUID after 24 more bytes.
constexpr std::int16_t extensible_tag = -2;  // 0xFFFE
constexpr std::int32_t extensible_size = 40;
// Bytes 26-39 of the body: the GUID of every subformat that stands for a
// plain format tag, whose tag is in bytes 24-25 (KSDATAFORMAT_SUBTYPE_PCM
// is tag 1 with this tail).
const unsigned char subformat_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool layout_accepted(const wave_format& f)
{
    // A frame must fit the 16-byte frame buffer.
    return f.channels >= 1 && f.channels <= 2 && f.block_align >= 0 && f.block_align <= 16;
}

// Why a format chunk that is not plain PCM of an accepted layout is
// refused, after the first 14 bytes of its body are in raw; empty for
// extensible PCM of an accepted layout, which is read as plain PCM.  Reads
// on as far as the check or the reason needs: when the chunk is refused
// the run ends, so nothing else wants those bytes.
std::string refusal(reader& in, std::int32_t size, const wave_format& f, unsigned char* raw)
{
    const bool extensible = f.format_tag == extensible_tag;
    const std::size_t want = extensible ? (size >= extensible_size ? 40 : 14)
                                        : (f.format_tag == 3 ? 16 : 14);
    const std::size_t got = 14 + read_bytes(in, raw + 14, want - 14);
    const int bits = got >= 16 ? static_cast<std::int16_t>(load_le16(raw + 14)) : -1;
    const bool tail_known = got >= 40 && std::memcmp(raw + 26, subformat_tail, 14) == 0;
    const int tag = extensible ? (tail_known ? load_le16(raw + 24) : 1) : (f.format_tag & 0xFFFF);
    if (tag != 1)
        return reason::not_pcm(tag, bits, f.channels, in.name);
    if (f.channels < 1 || f.channels > 2)
        return reason::channels(f.channels, in.name);
    if (!layout_accepted(f))
        return reason::block_align(f.block_align & 0xFFFF);
    if (size < extensible_size)
        return reason::extensible_too_small(size);
    if (got < 40)
        return reason::extensible_cut(got);
    if (!tail_known)
        return reason::unknown_subformat();
    return "";
}

// Reads the format chunk body after its header and prints its line; false
// after a fatal error has been recorded.  The body is read as 14 bytes and
// then 2: the tag, channels and block align decide whether the format is
// refused before its bits per sample are wanted.
bool read_format_chunk(reader& in, std::int32_t size, wave_format& format, input_result& result)
{
    unsigned char raw[40] = {};
    std::size_t got = read_bytes(in, raw, 14);
    if (got < 14) {
        print_unexpected_end();
        fail(result, outcome::fatal, short_read(in, reason::format_cut(got, 16)));
        return false;
    }
    wave_format f;
    f.format_tag = static_cast<std::int16_t>(load_le16(raw));
    f.channels = static_cast<std::int16_t>(load_le16(raw + 2));
    f.sample_rate = load_le32(raw + 4);
    f.bytes_per_second = load_le32(raw + 8);
    f.block_align = static_cast<std::int16_t>(load_le16(raw + 12));
    const bool extensible = f.format_tag == extensible_tag;
    if (f.format_tag == 1 && layout_accepted(f)) {
        got = read_bytes(in, raw + 14, 2);
        if (got < 2) {
            print_unexpected_end();
            fail(result, outcome::fatal, short_read(in, reason::format_cut(14 + got, 16)));
            return false;
        }
    } else {
        const std::string why = refusal(in, size, f, raw);
        if (!why.empty()) {
            print_unknown_format();
            fail(result, outcome::fatal, why);
            return false;
        }
        f.format_tag = 1;  // extensible PCM: the samples sit at the top of the container
    }
    // Bits per sample is the container's size, also in an extensible chunk
    // (whose valid-bits field is not needed: the top two bytes are read).
    f.bits_per_sample = static_cast<std::int16_t>(load_le16(raw + 14));
    print_format(f.bits_per_sample, f.channels);
    format = f;
    // The 16 bytes (40 for an extensible chunk) are taken whatever the
    // declared size; only a longer chunk has more to pass over.
    const std::int32_t taken = extensible ? extensible_size : 16;
    if (size > taken)
        skip_chunk(in, size - taken);
    return true;
}

// ---- Data chunks.

// The averaging factor of a data chunk: its size divided by the block
// align and, again, by the channel count, and by the wanted size; at least
// 1, and 1 without -s.  The channel count divides although the block align
// already counts the channels: so the program has always done it, and
// stored sizes depend on it (a stereo input gets half the factor, and
// about twice the bytes).  A streamed chunk's size is what the file holds
// of it; in a pipe it is not known, and the frames are not averaged.
std::int64_t factor_of(const data_chunk& chunk, std::int32_t step, const wave_format& format,
                       const run_settings& settings, const reader& in)
{
    // For a playback rate: the whole number nearest to the input's rate over it.
    if (settings.playback_rate > 0) {
        const std::int64_t r = settings.playback_rate;
        return std::max<std::int64_t>(1, (std::int64_t{format.sample_rate} + r / 2) / r);
    }
    if (!settings.size_given || settings.output_size <= 0)
        return 1;
    std::int64_t size = chunk.declared;
    if (chunk.streamed) {
        const std::int64_t left = bytes_left(in);
        if (left < 0) {
            print_warning(warning::stream_not_averaged(in.name));
            return 1;
        }
        size = std::min(size, left);
    }
    const std::int64_t factor = size / step / format.channels / settings.output_size;
    return factor < 1 ? 1 : factor;
}

// Converts a data chunk that follows a valid format chunk and reports it;
// true when the walk goes on after it.
bool walk_data_chunk(reader& in, writer& out, const chunk_header& h, const wave_format& format,
                     const run_settings& settings, unsigned char* frame_buffer, code_table& table,
                     input_result& result)
{
    // The first codes are on their way: only now is an old output given up.
    if (!take_writer(out)) {
        print_write_failed();
        fail(result, outcome::fatal, reason::cannot_write(out.name, out.reason));
        return false;
    }
    data_chunk d;
    d.declared = static_cast<std::uint32_t>(h.size);
    d.streamed = d.declared >= streamed_size;
    chunk_coding coding;
    coding.codes = {settings.coding, settings.peak_level, settings.invert};
    coding.factor = factor_of(d, std::max<std::int32_t>(format.block_align, 1), format, settings, in);
    coding.level = settings.level;
    const chunk_result r = convert_data_chunk(in, d, format, coding, table, frame_buffer, out);
    switch (r.end) {
    case chunk_end::whole:
    case chunk_end::input_ended:
        print_report(r.peak, settings.peak_level, settings.coding);
        if (result.data_chunks++ == 0) {
            result.factor = coding.factor;
            result.sample_rate = format.sample_rate;
        }
        result.peak = std::max(result.peak, r.peak);
        break;
    case chunk_end::no_frames:
        print_unexpected_end();
        fail(result, outcome::fatal, reason::block_align_zero());
        return false;
    case chunk_end::cut_short:
        print_unexpected_end();
        fail(result, outcome::fatal, reason::data_cut(r.present, d.declared));
        return false;
    case chunk_end::read_error:
        print_unexpected_end();
        fail(result, outcome::fatal, reason::cannot_read(r.error));
        return false;
    case chunk_end::write_error:
        print_write_failed();
        fail(result, outcome::fatal, reason::cannot_write(out.name, r.error));
        return false;
    }
    // The end of the input ended a streamed chunk: the walk is over.
    if (r.end == chunk_end::input_ended)
        return false;
    // On to the padded end: at most the pad byte is left, since the frames
    // stop at or past the declared size.  Bytes a last frame took past that
    // end are not given back.
    std::int64_t count = r.remaining + (d.declared & 1);
    if (count > 0)
        skip_bytes(in, static_cast<std::uint64_t>(count));
    return true;
}

// Reads the 12-byte header; false when the walk ends there.
bool read_riff_header(reader& in, input_result& result)
{
    unsigned char raw[12];
    const std::size_t got = read_bytes(in, raw, 12);
    if (got < 12) {
        print_unexpected_end();
        fail(result, outcome::failed, short_read(in, reason::too_short(got)));
        return false;
    }
    riff_header riff;
    std::memcpy(riff.id, raw, 4);
    riff.riff_size = load_le32(raw + 4);
    std::memcpy(riff.form, raw + 8, 4);
    if (std::memcmp(riff.id, "RIFF", 4) != 0) {
        print_not_riff();
        fail(result, outcome::fatal, reason::not_riff(raw, in.name));
        return false;
    }
    if (std::memcmp(riff.form, "WAVE", 4) != 0) {
        print_unknown_riff_type();
        fail(result, outcome::fatal, reason::not_wave(raw + 8));
        return false;
    }
    return true;
}

}  // namespace

outcome walk_chunks(reader& in, writer& out, const run_settings& settings,
                    unsigned char* frame_buffer, code_table& table, input_result& result)
{
    if (!read_riff_header(in, result))
        return result.result;
    bool format_seen = false;
    bool data_seen = false;  // a data chunk after the format was converted
    wave_format format;
    while (!in.eof) {
        chunk_header h;
        if (!read_chunk_header(in, h)) {
            if (settings.verbose)
                print_end_of_file();
            break;
        }
        if (settings.verbose)
            print_chunk(h.id, h.size);

        if (id_equals(h.id, "fmt ")) {
            if (!read_format_chunk(in, h.size, format, result))
                return result.result;
            format_seen = true;
        } else if (id_equals(h.id, "data") && !format_seen) {
            print_no_header();
            skip_chunk(in, h.size);
            fail(result, outcome::failed, reason::data_before_format());
        } else if (id_equals(h.id, "data")) {
            const bool goes_on = walk_data_chunk(in, out, h, format, settings, frame_buffer, table, result);
            data_seen = true;
            if (result.result == outcome::fatal)
                return result.result;
            if (!goes_on)
                break;
        } else {
            skip_chunk(in, h.size);
        }
    }
    // A read error ends the walk as the end of the file does, but it fails
    // the input.
    if (in.reason)
        fail(result, outcome::failed, reason::cannot_read(in.reason));
    // A file without any data chunk gave no audio at all.
    if (!data_seen)
        fail(result, outcome::failed, reason::no_data());
    return result.result;
}
