// Why the walk refused an input, in words: each failure the walk records
// as values made into its line's reason, with the command of a common tool
// that converts the file where one does.
#include "wave/refusal.h"

#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"

namespace {

// The name a fixed copy of input gets: its extension replaced by -16.wav.
std::string fixed_name(const std::string& input)
{
    const std::string::size_type slash = input.rfind('/');
    const std::string::size_type dot = input.rfind('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (has_extension ? input.substr(0, dot) : input) + "-16.wav";
}

// The command that rewrites input as 16-bit PCM, mixed to two channels
// when it has more.
std::string sox_command(const std::string& input, bool mix)
{
    return "sox " + shell_word(input, true) + " -b 16 " + (mix ? "-c 2 " : "") +
           shell_word(fixed_name(input), true);
}

// A value from the environment on one line: control bytes as \n, \t or
// Four bytes of a header as text: printable ones as they are, others in hex.
std::string shown(const unsigned char* p)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
            s += static_cast<char>(p[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", p[i]);
            s += hex;
        }
    }
    return s;
}

// The command that rewrites input as 16-bit PCM with ffmpeg, mixed to two
// channels when it has more: for what sox does not read.
std::string ffmpeg_command(const std::string& input, bool mix)
{
    return "ffmpeg -i " + shell_word(input, true) + (mix ? " -ac 2" : "") + " -c:a pcm_s16le " +
           shell_word(fixed_name(input), true);
}

// The coded formats that sox reads, by their tag.
const char* coded_format(int tag)
{
    switch (tag) {
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "G.711 mu-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    default: return nullptr;
    }
}

std::string cannot_read(int error)
{
    return std::string("cannot read: ") + std::strerror(error);
}

std::string too_short(std::uint64_t bytes)
{
    if (bytes == 0)
        return "an empty file, not a WAVE file";
    return "too short for a WAVE file: " + std::to_string(bytes) + " of its 12 header bytes";
}

std::string not_riff(const unsigned char* first4, const std::string& input)
{
    if (std::memcmp(first4, "RF64", 4) == 0 || std::memcmp(first4, "BW64", 4) == 0)
        return "an RF64 file (a WAVE file for 4 GiB and more) is not read; convert it with: " +
               sox_command(input, false);
    // A big-endian RIFX file, or an AIFF file named .wav: sox reads both
    // by their headers.
    if (std::memcmp(first4, "RIFX", 4) == 0 || std::memcmp(first4, "FORM", 4) == 0)
        return "not a RIFF WAVE file (it begins with \"" + shown(first4) + "\"); convert it with: " +
               sox_command(input, false);
    return "not a RIFF WAVE file (it begins with \"" + shown(first4) + "\")";
}

std::string not_wave(const unsigned char* form)
{
    return "a RIFF file of type \"" + shown(form) + "\", not WAVE";
}

std::string format_cut(std::uint64_t present, std::uint64_t needed)
{
    return "format chunk cut short: " + std::to_string(present) + " of " + std::to_string(needed) +
           " bytes present";
}

std::string not_pcm(int tag, int bits, int channels, const std::string& input)
{
    std::string what;
    if (tag == 0x0003)
        what = (bits > 0 ? std::to_string(bits) + "-bit " : std::string()) + "floating-point samples";
    else if (const char* name = coded_format(tag))
        what = std::string(name) + " samples";
    else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(tag) & 0xFFFF);
        what = std::string("samples of format tag ") + hex + " (not PCM)";
    }
    // MP3 inside a WAVE file: sox does not read it, ffmpeg does.
    if (tag == 0x0055)
        return "MP3 samples are not read; convert them with: " + ffmpeg_command(input, channels > 2);
    return what + " are not read; convert them with: " + sox_command(input, channels > 2);
}

std::string unknown_subformat()
{
    return "an extensible format chunk of an unknown subformat (not PCM)";
}

std::string extensible_too_small(std::int32_t declared)
{
    return "an extensible format chunk declared at " + std::to_string(declared) +
           " bytes, fewer than its 40";
}

std::string extensible_cut(std::uint64_t present)
{
    return "extensible format chunk cut short: " + std::to_string(present) + " of 40 bytes present";
}

std::string channels(int count, int bits, const std::string& input)
{
    if (count < 1)
        return "a format chunk of " + std::to_string(count) + " channels";
    // sox reads 64-bit integers as floating point, and no other width but
    // whole bytes up to 32.
    if (bits == 64)
        return std::to_string(count) + " channels of 64-bit samples; mix them to 2 first: " +
               ffmpeg_command(input, true);
    // Fewer bits in whole bytes ffmpeg reads, where sox does not (12 bits
    // in 4 channels, 5 in 5); more than 32, no common tool.
    if (bits > 0 && bits < 32 && bits != 8 && bits != 16 && bits != 24)
        return std::to_string(count) + " channels of " + std::to_string(bits) + "-bit samples; mix them to 2 first: " +
               ffmpeg_command(input, true);
    if (bits > 0 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::to_string(count) + " channels of " + std::to_string(bits) +
               "-bit samples, which no common tool converts";
    return std::to_string(count) + " channels; mix them to 2 first: " + sox_command(input, true);
}

std::string ambisonic(int count, const std::string& input)
{
    return "an ambisonic B-format file (PCM in B-format channel order) is not read; convert it with: " +
           sox_command(input, count > 2);
}

std::string block_align(int bytes)
{
    return "a block align of " + std::to_string(bytes) +
           " bytes: frames of more than 16 bytes are not read";
}


std::string natural_frame(int channels, int bits, int bytes)
{
    if (bits < 1)
        return "a block align of 0 bytes and " + std::to_string(bits) + " bits per sample: the size of a frame is not known";
    return "a block align of 0 bytes, and frames of " + std::to_string(channels) + " channel" +
           (channels == 1 ? "" : "s") + " of " + std::to_string(bits) + " bits would be " + std::to_string(bytes) +
           " bytes: frames of more than 16 bytes are not read";
}

std::string data_cut(std::uint64_t present, std::uint64_t declared)
{
    return "data chunk cut short: " + std::to_string(present) + " of " + std::to_string(declared) +
           " bytes present";
}

std::string data_before_format()
{
    return "a data chunk before any format chunk";
}

std::string no_data()
{
    return "no data chunk";
}

}  // namespace

namespace reason {

std::string of(const failure& f, const std::string& input, const std::string& output)
{
    switch (f.kind) {
    case failure_kind::none: return "";
    case failure_kind::too_short: return too_short(f.present);
    case failure_kind::not_riff: return not_riff(f.bytes, input);
    case failure_kind::not_wave: return not_wave(f.bytes);
    case failure_kind::format_cut: return format_cut(f.present, f.needed);
    case failure_kind::not_pcm: return not_pcm(f.tag, f.bits, f.channels, input);
    case failure_kind::unknown_subformat: return unknown_subformat();
    case failure_kind::extensible_too_small: return extensible_too_small(f.declared);
    case failure_kind::extensible_cut: return extensible_cut(f.present);
    case failure_kind::channels: return channels(f.channels, f.bits, input);
    case failure_kind::ambisonic: return ambisonic(f.channels, input);
    case failure_kind::block_align: return block_align(f.block_align);
    case failure_kind::natural_frame: return natural_frame(f.channels, f.bits, f.block_align);
    case failure_kind::data_cut: return data_cut(f.present, f.needed);
    case failure_kind::data_before_format: return data_before_format();
    case failure_kind::no_data: return no_data();
    case failure_kind::cannot_read: return cannot_read(f.error);
    case failure_kind::cannot_write: return cannot_write(output, f.error);
    }
    return "";
}

}  // namespace reason
