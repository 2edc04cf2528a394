// The bank as C: each sound's codes as an array, the names and the table
// of the sounds, the decoder's tables, and the header a player includes,
// with the accessors and the player that serve every target and coder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bank/options.h"
#include "bank/sound.h"
#include "codec/codec.h"

// How the bank was made, for the comments at the top of its files.
std::string made_by(const bank_options& options);

// The coders the bank's sounds use, in the registry's order.
std::vector<const codec*> bank_coders(const std::vector<sound_record>& sounds);

// The chip's decoder for the bank's coders, DAC and peak level: a coder's
// own, or for several coders of a byte a sample, a table of each in one
// array, a sound's chosen by its record.
c_decoder bank_decoder(const bank_options& options, const std::vector<sound_record>& sounds);

// The flash the bank takes: the codes (a byte at least a sound), and the
// tables: the decoder's, and for each sound a record and its name string.
// A record is 44 bytes where pointers are of 4 (as the standard-output
// table counts), 40 on an AVR.
constexpr std::uint64_t record_bytes = 44, avr_record_bytes = 40;
struct flash_use {
    std::uint64_t codes = 0, tables = 0;
    std::uint64_t decoding = 0;  // of tables, the decoder's
};
flash_use flash_of(const bank_options& options, const std::vector<sound_record>& sounds,
                   std::uint64_t record = record_bytes);

// A sound's codes as a C array of the bank's storage.
std::string codes_array(const bank_options& options, const sound_record& sound,
                        const std::vector<unsigned char>& codes);
// The same in parts, for codes written a block at a time: the array's
// opening, the cells of n codes from the first on, its end.
std::string codes_array_open(const bank_options& options, const sound_record& sound, std::size_t length);
void append_codes(std::string& array, std::size_t first, const unsigned char* codes, std::size_t n);
std::string codes_array_close(std::size_t length);

// The source's tables, after the arrays: the names, the sounds' records,
// the decoder's tables.
std::string source_tables(const bank_options& options, const std::vector<sound_record>& sounds);

// The header.
std::string header_text(const bank_options& options, const std::vector<sound_record>& sounds);
