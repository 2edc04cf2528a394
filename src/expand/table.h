// What kestrel-expand writes from codes: their samples as a WAVE file's
// data, and the decoding table as a C source of its own (-t).
#pragma once

#include <cstdint>
#include <string>

#include "codec/byte_law.h"
#include "core/stream.h"

// The most codes one WAVE file can hold: two bytes of samples each, and
// its sizes fields count the data and 36 header bytes in 32 bits.
constexpr std::uint64_t max_codes = (0xFFFFFFFFull - 36) / 2;

// Expands codes from in to out as little-endian 16-bit samples (with
// sample_bytes 1, as the bytes of 8-bit samples), at most limit codes;
// returns how many were taken.  Stops early when out fails.
std::uint64_t expand_codes(reader& in, writer& out, const expansion& table, std::uint64_t limit,
                           int sample_bytes = 2);

// Expands the codes of a coder with state (two samples a byte for 4-bit
// codes), each sample as the DAC plays it, from state on; at most limit
// samples; returns how many were written.  Stops early when out fails.
std::uint64_t expand_stepped(reader& in, writer& out, const codec& c, std::int32_t peak, const dac& d,
                             std::uint32_t state, std::uint64_t limit);

// The decoding table as C source: a comment, and a static const array of
// 256 levels named name, indexed by the code byte, for a byte law at a
// peak level and a DAC.
std::string table_source(const codec& c, std::int32_t peak, const dac& d, const std::string& name);

// For a coder with state, its decoder as C source instead: a player of
// one sound's codes, named after name.
std::string decoder_source(const codec& c, std::int32_t peak, const dac& d, const std::string& name);
