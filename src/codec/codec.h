// The coders behind one interface: one record each, and the registry that
// lists them.  kestrel-bank and kestrel-expand find a coder here by name;
// kestrel takes the byte laws' tables for its fast path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/dac.h"

// A memoryless 8-bit law: the code of a value on the 16-bit scale (-32768
// to 32768) at a peak level of 1 or more.
using byte_law = int (*)(std::int32_t value, std::int32_t peak);

// What the C of a bank asks of a coder's decoder on the chip.
struct c_request {
    std::string prefix;   // the bank's names begin with it
    dac out;              // the DAC or PWM the levels are for
    std::int32_t peak;    // the peak level the decoding tables are made for
};

// A coder's decoder on the chip, as C the bank's files hold.
struct c_decoder {
    std::string declarations;  // the header: its tables, declared
    std::string functions;     // the header: static inline functions after the record's accessors
    std::string state;         // members of struct PREFIX_player beside codes and left
    std::string start;         // statements of PREFIX_play that set them, for the record s
    std::string step;          // the body of PREFIX_next: the next level for struct PREFIX_player* p
    std::string definitions;   // the source: its tables
    std::uint64_t bytes = 0;   // the flash its tables take
};

// What a coder is asked beside the values.
struct encode_request {
    std::int32_t peak = 32768;  // the peak level the codes are made for
    int search = 0;             // how far a searching coder looks: 0 its own default, more to search more
};

// A sound's encoder from one block of its values to the next: a sound may
// be coded whole or in blocks of any size, to the same bytes.
struct encode_state {
    std::uint64_t clipped = 0;   // values clipped beyond the range of its codes so far
    std::uint32_t start = 0;     // the state its decoder begins in, set with its first bytes
    std::shared_ptr<void> own;   // the coder's own state between blocks, made at its first
};

struct codec {
    const char* name;    // as the command line names it
    const char* title;   // as a decoding table and the report describe it
    const char* noun;    // as a hint names its codes ("mu-law")
    const char* option;  // the option that asks for it, empty for the default
    int bits;            // per sample
    // The memoryless 8-bit laws, whose 256-entry tables give kestrel's
    // fast path; nullptr for a coder with state.
    byte_law law;
    // The law whose 256-entry table plays a coder of a byte a sample (for
    // the laws, the law itself; for a coder that chooses its bytes with
    // state, the law of the table its bytes go through); nullptr for others.
    byte_law table;
    // Whether its decoder starts each sound from a state the encoder
    // chose, which the sound's record holds (start); the byte coders do not.
    bool starts;
    // Codes the next n values of a sound (on the 16-bit scale, with the
    // sign the chip plays them with, made for a peak level), appending to
    // bytes the whole bytes they complete; last: the sound ends with them,
    // and the rest of its bytes are appended.  A coder may look ahead: its
    // bytes may come some values behind them.  s carries it from one call
    // to the next, a sound beginning with a fresh one.
    void (*encode)(const codec& c, const std::int32_t* values, std::size_t n, bool last, const encode_request& r,
                   encode_state& s, std::vector<unsigned char>& bytes);
    // The 16-bit samples the chip decodes from the codes of n samples,
    // through tables made for a peak level, and sends to its DAC out
    // (neither bits nor levels: the samples themselves).  state is the
    // decoder's, from one call to the next: a sound begins at its start;
    // every call but a sound's last decodes whole bytes.
    void (*decode)(const codec& c, const unsigned char* bytes, std::size_t n, std::int32_t peak, const dac& out,
                   std::int16_t* samples, std::uint32_t& state);
    // The chip's decoder as C.
    c_decoder (*chip)(const codec& c, const c_request& r);
};

// Codes a whole sound into bytes (replacing what they held); start: the
// state its decoder begins in (0 for a coder that has none); returns how
// many values it clipped beyond the range of its codes.
std::uint64_t encode_sound(const codec& c, const std::vector<std::int32_t>& values, const encode_request& r,
                           std::vector<unsigned char>& bytes, std::uint32_t& start);

// The bytes that the codes of n samples take.
std::uint64_t code_bytes(const codec& c, std::uint64_t samples);

// Every coder, in the order a hint tries them; the first is the default.
const std::vector<const codec*>& codecs();

// The coder of a name, or nullptr.
const codec* find_codec(const std::string& name);

namespace text {

// That no coder of the registry has the name; extra: a name that is no
// coder's but that the option takes too ("auto"), or nullptr.
std::string unknown_coder(const char* name, const char* extra = nullptr);

}  // namespace text
