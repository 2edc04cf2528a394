// Helpers for the end-to-end tests: expected codes and console lines, and a
// runner for the built program in a temporary folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "wave_bytes.h"

// Fixtures that several suites share: six values from silence to full
// scale, a 16-bit mono file of them, and the format lines.  Inline, so that
// they are made before the constants of any suite that includes this.
inline const std::vector<int> tone_values = {0, 1000, -1000, 16384, -32768, 32767};
inline const std::string tone = wav16(tone_values);
inline const std::string format16 = "16 bit data, Channels = 1\n";
inline const std::string stereo16 = "16 bit data, Channels = 2\n";

// The banner every run begins with.
extern const std::string banner;
// The contact notice that each -v prints.
extern const std::string notice;

// The codes that the program should write for these values, one per value,
// from the tests' model of the coders (reference.h).
std::string codes(const std::vector<int>& values, bool u255 = true, int peak = 32768);

// stdout, stderr and exit status of one run.
struct run_result {
    std::string out;
    int status;
    std::string err;
};

// How a run's standard descriptors are set up.  By default standard output
// is a pipe the test reads and standard error a file beside the folder.
struct launch {
    std::vector<int> closed;      // descriptors closed when the program starts
    std::string stdout_file;      // standard output on this file instead, opened
    int stdout_flags = 0;         // with these flags (O_WRONLY when 0)
    std::string stderr_file;      // standard error on this file instead, opened with
    int stderr_flags = 0;         // these flags (O_WRONLY when 0); the run's err is empty
    bool broken_pipe = false;     // standard output a pipe nobody reads, SIGPIPE ignored
    bool pipe_stdin = false;      // standard input a pipe that holds stdin_bytes
    std::string stdin_bytes;      // (at most 64 KiB, what a pipe holds)
    std::string stdin_file;       // or standard input on this file,
    long stdin_offset = 0;        // read up to here before the program starts
    long address_limit = 0;       // RLIMIT_AS in bytes, when above 0
    long open_files = 0;          // RLIMIT_NOFILE, when above 0
    std::vector<std::string> env; // NAME=value, set for the program
};

// Whether the programs run through an emulator (a cross build): then
// RLIMIT_AS and closed descriptors act on the emulator, not the program.
bool emulated();

// Makes a FIFO at path and, on a thread the caller joins, writes bytes to
// it in small pieces once a reader opens it, then closes it.
std::thread feed_fifo(const std::string& path, const std::string& bytes);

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
    // Runs kestrel with these arguments in the folder, set up as how.
    run_result run(const std::vector<std::string>& args);
    // Runs kestrel-expand.
    run_result expand(const std::vector<std::string>& args, const launch& how = {});
    // The kestrel that run starts (the release build, or one built with
    // stream buffers of a few frames), and how.
    const char* kestrel = KESTREL_BIN;
    launch how;
    // Runs the program at path, named name, with these arguments in the folder.
    run_result run_program(const char* path, const char* name, const std::vector<std::string>& args,
                           const launch& how = {});
};

// The 44-byte header of kestrel-expand's 16-bit mono output, for
// data_bytes of samples; riff_size 0 means 36 + data_bytes.
std::string wave16_header(std::uint32_t rate, std::uint32_t data_bytes, std::uint32_t riff_size = 0);
// The samples kestrel-expand writes for these codes, from the model.
std::string expanded_samples(const std::string& codes, bool u255 = true, std::int32_t peak = 32768);

// The lines for one input that opened, up to the format line.
std::string opening(const std::string& in, const std::string& out);
// The verbose line announcing a chunk.
std::string processing(const std::string& id, long size);
// The largest magnitude among the values, and its headroom at peak level 32768.
long peak_of(const std::vector<int>& values);
int headroom_of(long peak);
// The report after a data chunk.
std::string report(long peak, int headroom, bool linear = false);
