// Why the walk failed an input, as values: the walk prints nothing, and
// the program that reports the failure makes its text from them.
#pragma once

#include <cstdint>

enum class failure_kind {
    none,
    too_short,             // the file ended within its 12 header bytes: present
    not_riff,              // bytes: its first four
    not_wave,              // bytes: the RIFF form
    format_cut,            // the format chunk ended early: present of needed
    not_pcm,               // tag, bits (-1 when not read), channels
    unknown_subformat,     // an extensible chunk of another subformat
    ambisonic,             // an extensible chunk of ambisonic B-format PCM: channels
    extensible_too_small,  // declared: the chunk's size field
    extensible_cut,        // present of its 40 bytes
    channels,              // channels: fewer than 1 or more than 2; bits, -1 when not read
    block_align,           // block_align: frames of more than 16 bytes
    natural_frame,         // a block align of 0, and frames of channels x bits would be block_align bytes
    data_cut,              // present of declared
    data_before_format,
    no_data,
    cannot_read,           // error
    cannot_write,          // error: of the output
};

struct failure {
    failure_kind kind = failure_kind::none;
    std::uint64_t present = 0;   // bytes there
    std::uint64_t needed = 0;    // bytes wanted (format_cut), or declared (data_cut)
    std::int32_t declared = 0;   // extensible_too_small's size field
    int tag = 0, bits = 0, channels = 0, block_align = 0;
    unsigned char bytes[4] = {};
    int error = 0;               // errno
};
