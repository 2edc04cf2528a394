// A byte builder for small WAVE files, for the tests and the fuzz corpus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string le16(std::uint32_t v);
std::string le32(std::uint32_t v);

// A chunk: id, the declared size, the body and a pad byte after an odd body.
std::string chunk(const std::string& id, const std::string& body);
// A chunk whose declared size need not match its body; no pad is added.
std::string chunk_declared(const std::string& id, std::uint32_t size, const std::string& body);
// The 16-byte format body.
std::string fmt_body(int channels, int bits, int block_align, int tag = 1, std::uint32_t rate = 8000);
// The 40-byte body of a WAVE_FORMAT_EXTENSIBLE format chunk: bits is the
// container's size, valid the bits used, subformat the tag in its GUID
// (1 PCM, 3 floating point).
std::string fmt_extensible_body(int channels, int bits, int valid, int block_align, int subformat = 1,
                                std::uint32_t rate = 8000);
// A format chunk of PCM with the usual block align.
std::string fmt_chunk(int channels, int bits);
// "RIFF", the size, "WAVE" and the chunks.
std::string riff(const std::string& chunks);
// Little-endian 16-bit samples.
std::string samples16(const std::vector<int>& values);
// A whole 16-bit file of one data chunk.
std::string wav16(const std::vector<int>& values, int channels = 1);
