// Bytes a sound keeps until it is done (the samples of its report and
// previews): held in memory while they are few, then in an unnamed
// temporary file, so that a long sound's take a block of memory whatever
// its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct spill_file {
    int fd = -1;
    std::uint64_t size = 0;  // the bytes in it: the first ones added
    ~spill_file();
};

struct spill {
    std::vector<unsigned char> held;  // the bytes after the file's
    std::uint64_t size = 0;           // every byte added
    std::unique_ptr<spill_file> file;
    bool in_memory = false;           // no file could be made or written: held from then on
};

void add_to_spill(spill& s, const void* bytes, std::size_t n);

// The n bytes from at into into; false (errno set) when the file could not
// be read back.
bool read_spill(const spill& s, std::uint64_t at, void* into, std::size_t n);
