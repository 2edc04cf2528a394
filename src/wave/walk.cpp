// The chunk walk: the RIFF header, the chunks, the format chunk, and each
// data chunk handed to the caller.
#include "wave/walk.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"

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

void report(const walk_sink& sink, walk_event event)
{
    walk_report r;
    r.event = event;
    sink.report(sink.context, r);
}

failure failure_of(failure_kind kind)
{
    failure f;
    f.kind = kind;
    return f;
}

failure read_failed(int error)
{
    failure f = failure_of(failure_kind::cannot_read);
    f.error = error;
    return f;
}

failure cut(failure_kind kind, std::uint64_t present, std::uint64_t needed)
{
    failure f = failure_of(kind);
    f.present = present;
    f.needed = needed;
    return f;
}

// A short read's reason: the read error that ended the input, or what the
// caller says was missing.
failure short_read(const reader& in, const failure& missing)
{
    return in.reason ? read_failed(in.reason) : missing;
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

// The subformat GUID of ambisonic B-format PCM, which sox reads.
const unsigned char ambisonic_pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                                         0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

bool layout_accepted(const wave_format& f)
{
    // A frame must fit the 16-byte frame buffer.
    return f.channels >= 1 && f.channels <= 2 && f.block_align >= 0 && f.block_align <= 16;
}

// Why a format chunk that is not plain PCM of an accepted layout is
// refused, after the first 14 bytes of its body are in raw; none for
// extensible PCM of an accepted layout, which is read as plain PCM, and
// for floating-point samples where the sink takes them, with the tag the
// samples are read by in tag.  Reads on as far as the check or the reason
// needs: when the chunk is refused the run ends, so nothing else wants
// those bytes.
failure refusal(reader& in, std::int32_t size, const wave_format& f, bool float_samples,
                unsigned char* raw, int& tag)
{
    const bool extensible = f.format_tag == extensible_tag;
    const std::size_t want = extensible ? (size >= extensible_size ? 40 : 14) : 16;
    const std::size_t got = 14 + read_bytes(in, raw + 14, want - 14);
    const int bits = got >= 16 ? static_cast<std::int16_t>(load_le16(raw + 14)) : -1;
    const bool tail_known = got >= 40 && std::memcmp(raw + 26, subformat_tail, 14) == 0;
    tag = extensible ? (tail_known ? load_le16(raw + 24) : 1) : (f.format_tag & 0xFFFF);
    const bool float_taken = float_samples && tag == 3 && (bits == 32 || bits == 64);
    if (tag != 1 && !float_taken) {
        failure r = failure_of(failure_kind::not_pcm);
        r.tag = tag;
        r.bits = bits;
        r.channels = f.channels;
        return r;
    }
    if (extensible && got >= 40 && std::memcmp(raw + 24, ambisonic_pcm, 16) == 0) {
        failure r = failure_of(failure_kind::ambisonic);
        r.channels = f.channels;
        return r;
    }
    if (f.channels < 1 || f.channels > 2) {
        failure r = failure_of(failure_kind::channels);
        r.channels = f.channels;
        r.bits = bits;
        return r;
    }
    if (!layout_accepted(f)) {
        failure r = failure_of(failure_kind::block_align);
        r.block_align = f.block_align & 0xFFFF;
        return r;
    }
    if (!extensible)
        return {};  // plain floating-point samples
    if (size < extensible_size) {
        failure r = failure_of(failure_kind::extensible_too_small);
        r.declared = size;
        return r;
    }
    if (got < 40)
        return cut(failure_kind::extensible_cut, got, 40);
    if (!tail_known)
        return failure_of(failure_kind::unknown_subformat);
    return {};
}

// Reads the format chunk body after its header and reports it; false
// after a fatal error has been recorded.  The body is read as 14 bytes and
// then 2: the tag, channels and block align decide whether the format is
// refused before its bits per sample are wanted.
bool read_format_chunk(reader& in, std::int32_t size, const walk_sink& sink, wave_format& format,
                       walk_result& result)
{
    unsigned char raw[40] = {};
    std::size_t got = read_bytes(in, raw, 14);
    if (got < 14) {
        report(sink, walk_event::unexpected_end);
        fail(result, outcome::fatal, short_read(in, cut(failure_kind::format_cut, got, 16)));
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
            report(sink, walk_event::unexpected_end);
            fail(result, outcome::fatal, short_read(in, cut(failure_kind::format_cut, 14 + got, 16)));
            return false;
        }
    } else {
        int tag = 1;
        const failure why = refusal(in, size, f, sink.float_samples, raw, tag);
        if (why.kind != failure_kind::none) {
            report(sink, walk_event::unknown_format);
            fail(result, outcome::fatal, why);
            return false;
        }
        // Extensible PCM: the samples sit at the top of the container.
        f.format_tag = static_cast<std::int16_t>(tag);
    }
    // Bits per sample is the container's size, also in an extensible chunk
    // (whose valid-bits field is not needed: the top two bytes are read).
    f.bits_per_sample = static_cast<std::int16_t>(load_le16(raw + 14));
    // A block align of 0 (some old tools wrote one) means frames of their
    // natural size, the channels' whole bytes.
    if (f.block_align == 0) {
        const int natural = f.bits_per_sample > 0 ? f.channels * ((f.bits_per_sample + 7) / 8) : 0;
        if (natural < 1 || natural > 16) {
            report(sink, walk_event::unknown_format);
            failure why = failure_of(failure_kind::natural_frame);
            why.channels = f.channels;
            why.bits = f.bits_per_sample;
            why.block_align = natural;
            fail(result, outcome::fatal, why);
            return false;
        }
        f.block_align = static_cast<std::int16_t>(natural);
    }
    format = f;
    walk_report r;
    r.event = walk_event::format;
    r.format = &format;
    sink.report(sink.context, r);
    // The 16 bytes (40 for an extensible chunk) are taken whatever the
    // declared size; only a longer chunk has more to pass over.
    const std::int32_t taken = extensible ? extensible_size : 16;
    if (size > taken)
        skip_chunk(in, size - taken);
    return true;
}

// ---- Data chunks.

// Hands a data chunk that follows a valid format chunk to the sink and
// reports how its frames ended; true when the walk goes on after it.
bool walk_data_chunk(reader& in, const chunk_header& h, const wave_format& format,
                     const walk_sink& sink, walk_result& result)
{
    data_chunk d;
    d.declared = static_cast<std::uint32_t>(h.size);
    d.streamed = d.declared >= streamed_data_size;
    const chunk_result r = sink.data(sink.context, in, d, format);
    switch (r.end) {
    case chunk_end::whole:
    case chunk_end::input_ended: {
        walk_report done;
        done.event = walk_event::data_done;
        done.format = &format;
        done.peak = r.peak;
        sink.report(sink.context, done);
        break;
    }
    case chunk_end::cut_short:
        report(sink, walk_event::unexpected_end);
        fail(result, outcome::fatal, cut(failure_kind::data_cut, r.present, d.declared));
        return false;
    case chunk_end::read_error:
        report(sink, walk_event::unexpected_end);
        fail(result, outcome::fatal, read_failed(r.error));
        return false;
    case chunk_end::write_error: {
        report(sink, walk_event::write_failed);
        failure f = failure_of(failure_kind::cannot_write);
        f.error = r.error;
        fail(result, outcome::fatal, f);
        return false;
    }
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
bool read_riff_header(reader& in, const walk_sink& sink, walk_result& result)
{
    unsigned char raw[12];
    const std::size_t got = read_bytes(in, raw, 12);
    if (got < 12) {
        report(sink, walk_event::unexpected_end);
        fail(result, outcome::failed, short_read(in, cut(failure_kind::too_short, got, 12)));
        return false;
    }
    riff_header riff;
    std::memcpy(riff.id, raw, 4);
    riff.riff_size = load_le32(raw + 4);
    std::memcpy(riff.form, raw + 8, 4);
    if (std::memcmp(riff.id, "RIFF", 4) != 0) {
        report(sink, walk_event::not_riff);
        failure f = failure_of(failure_kind::not_riff);
        std::memcpy(f.bytes, raw, 4);
        fail(result, outcome::fatal, f);
        return false;
    }
    if (std::memcmp(riff.form, "WAVE", 4) != 0) {
        report(sink, walk_event::unknown_riff_type);
        failure f = failure_of(failure_kind::not_wave);
        std::memcpy(f.bytes, raw + 8, 4);
        fail(result, outcome::fatal, f);
        return false;
    }
    return true;
}

}  // namespace

outcome walk_chunks(reader& in, const walk_sink& sink, walk_result& result)
{
    if (!read_riff_header(in, sink, result))
        return result.result;
    bool format_seen = false;
    bool data_seen = false;  // a data chunk after the format was taken
    wave_format format;
    while (!in.eof) {
        chunk_header h;
        if (!read_chunk_header(in, h)) {
            report(sink, walk_event::end_of_file);
            break;
        }
        walk_report r;
        r.event = walk_event::chunk;
        r.id = h.id;
        r.size = h.size;
        sink.report(sink.context, r);

        if (id_equals(h.id, "fmt ")) {
            if (!read_format_chunk(in, h.size, sink, format, result))
                return result.result;
            format_seen = true;
        } else if (id_equals(h.id, "data") && !format_seen) {
            report(sink, walk_event::no_header);
            skip_chunk(in, h.size);
            fail(result, outcome::failed, failure_of(failure_kind::data_before_format));
        } else if (id_equals(h.id, "data")) {
            const bool goes_on = walk_data_chunk(in, h, format, sink, result);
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
        fail(result, outcome::failed, read_failed(in.reason));
    // A file without any data chunk gave no audio at all.
    if (!data_seen)
        fail(result, outcome::failed, failure_of(failure_kind::no_data));
    return result.result;
}
