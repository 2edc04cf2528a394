// Helpers for the end-to-end tests: a byte builder for WAVE files and a
// runner for the built program in a temporary folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The banner every run begins with.
extern const std::string banner;
// The contact notice that each -v prints.
extern const std::string notice;

std::string le16(std::uint32_t v);
std::string le32(std::uint32_t v);

// A chunk: id, the declared size, the body and a pad byte after an odd body.
std::string chunk(const std::string& id, const std::string& body);
// A chunk whose declared size need not match its body; no pad is added.
std::string chunk_declared(const std::string& id, std::uint32_t size, const std::string& body);
// The 16-byte format body.
std::string fmt_body(int channels, int bits, int block_align, int tag = 1, std::uint32_t rate = 8000);
// A format chunk of PCM with the usual block align.
std::string fmt_chunk(int channels, int bits);
// "RIFF", the size, "WAVE" and the chunks.
std::string riff(const std::string& chunks);
// Little-endian 16-bit samples.
std::string samples16(const std::vector<int>& values);
// A whole 16-bit file of one data chunk.
std::string wav16(const std::vector<int>& values, int channels = 1);

// The codes that the program should write for these values, one per value.
std::string codes(const std::vector<int>& values, bool u255 = true, int peak = 32768);

// stdout and exit status of one run.
struct run_result {
    std::string out;
    int status;
};

// Each test gets its own empty folder, removed afterwards.
class in_temp_dir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string dir;

    void put(const std::string& name, const std::string& bytes);
    std::string get(const std::string& name);
    // Every regular file in the folder and its bytes.
    std::map<std::string, std::string> files();
    // Runs kestrel with these arguments in the folder.
    run_result run(const std::vector<std::string>& args);
};

// The lines for one input that opened, up to the format line.
std::string opening(const std::string& in, const std::string& out);
// The report after a data chunk.
std::string report(long peak, int headroom, bool linear = false);
