// The streams of a fuzz run, shaped by the input: a reader over the bytes
// of the input after its settings and a writer that discards, each lent as
// much of its buffer as the input chooses, either of them failing after a
// number of bytes the input chooses; the processor level and the frames of
// a pass, chosen likewise.
//
// The stream settings are 9 bytes, after each target's own:
//   0    the processor level: 0 the best, as without KESTREL_CPU, else
//        one of those the machine has, as KESTREL_CPU names them
//   1    the reader's buffer: 32 + b * b / 32 bytes, at most the whole
//   2    the writer's buffer, likewise, but never less than a block needs
//   3    the frames of a pass: 1 + b % max_block_frames
//   4    flags: 1 the reader fails, 2 the writer fails, 4 closing the
//        writer fails, 8 the input is a regular file, opened by its name
//        (its size known; it cannot fail then), 16 the output is a file
//        kept until its first codes (it cannot fail then), 32 which
//        exists before
//   5-6  the bytes read before the reader fails, little-endian; for a
//        regular file, byte 5 is the bytes before the input, which a
//        command before has read
//   7-8  the bytes written before the writer fails, little-endian
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "pcm/convert.h"
#include "core/stream.h"

constexpr std::size_t stream_settings_bytes = 9;

struct fuzz_settings {
    std::uint8_t level_choice = 0;  // for the converter's targets: fuzz_level()
    std::size_t reader_cap = stream_buffer_size;
    std::size_t writer_cap = stream_buffer_size;
    std::size_t block_frames = max_block_frames;
    bool regular = false;
    std::size_t read_before = 0;  // of a regular file
    bool kept = false;
    bool kept_exists = false;
    long read_fails_at = -1;   // bytes; -1: never
    long write_fails_at = -1;
    bool close_fails = false;
};

inline fuzz_settings read_stream_settings(const std::uint8_t* p)
{
    fuzz_settings s;
    s.level_choice = p[0];
    auto cap = [](std::uint8_t b) { return std::min<std::size_t>(stream_buffer_size, 32 + b * b / 32); };
    s.reader_cap = cap(p[1]);
    s.block_frames = 1 + p[3] % max_block_frames;
    // room() wants a block's codes and a page, expand_codes two bytes a code.
    s.writer_cap = std::max(cap(p[2]), s.block_frames + stream_page);
    s.regular = p[4] & 8;
    s.kept = p[4] & 16;
    s.kept_exists = p[4] & 32;
    if (s.regular)
        s.read_before = p[5];
    else if (p[4] & 1)
        s.read_fails_at = load_le16(p + 5);
    if (!s.kept) {
        if (p[4] & 2)
            s.write_fails_at = load_le16(p + 7);
        s.close_fails = p[4] & 4;
    }
    return s;
}

// A reader's bytes in memory, and a writer that counts and forgets them.
struct fuzz_source {
    const std::uint8_t* data;
    std::size_t size, at;
    long fails_at;
};

struct fuzz_sink {
    std::uint64_t written;
    long fails_at;
    bool close_fails;
};

inline ssize_t fuzz_read(void* cookie, char* buf, std::size_t n)
{
    auto& s = *static_cast<fuzz_source*>(cookie);
    std::size_t end = s.size;
    if (s.fails_at >= 0) {
        if (s.at >= static_cast<std::size_t>(s.fails_at)) {
            errno = EIO;
            return -1;
        }
        end = std::min(end, static_cast<std::size_t>(s.fails_at));
    }
    n = std::min(n, end - s.at);
    std::memcpy(buf, s.data + s.at, n);
    s.at += n;
    return static_cast<ssize_t>(n);
}

inline ssize_t fuzz_write(void* cookie, const char*, std::size_t n)
{
    auto& s = *static_cast<fuzz_sink*>(cookie);
    if (s.fails_at >= 0) {
        const auto room = static_cast<std::uint64_t>(s.fails_at) - std::min<std::uint64_t>(s.written, s.fails_at);
        if (room == 0) {  // a cookie's write says an error with 0, never -1
            errno = ENOSPC;
            return 0;
        }
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, room));
    }
    s.written += n;
    return static_cast<ssize_t>(n);
}

inline int fuzz_close_sink(void* cookie)
{
    if (static_cast<fuzz_sink*>(cookie)->close_fails) {
        errno = EIO;
        return -1;
    }
    return 0;
}

struct fuzz_streams {
    reader in;
    writer out;
    fuzz_source source;
    fuzz_sink sink;
    std::string input, output;  // the files' names, for regular inputs and kept outputs
};

// The folder of the files that regular inputs and kept outputs are made
// in, made once and removed with them at the end of the run.
inline const char* fuzz_folder()
{
    // A plain array: the handler at exit runs after static objects are gone.
    static char folder[] = "/tmp/fuzz-streams-XXXXXX";
    static const bool made = [] {
        if (!mkdtemp(folder))
            std::abort();
        std::atexit([] {
            for (const char* name : {"/input", "/output"})
                std::remove((std::string(folder) + name).c_str());
            rmdir(folder);
        });
        return true;
    }();
    (void)made;
    return folder;
}

inline bool write_whole(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// What a kept output held before the run: one byte that no codes start with.
constexpr std::uint8_t kept_before[] = {'k', 'e', 'p', 't'};

// Opens both on the given buffers as the settings say; false when either
// cannot be opened.
inline bool open_fuzz_streams(fuzz_streams& s, const std::uint8_t* data, std::size_t size,
                              const fuzz_settings& settings, stream_buffers& buffers)
{
    s.source = {data, size, 0, settings.read_fails_at};
    s.sink = {0, settings.write_fails_at, settings.close_fails};
    s.input = std::string(fuzz_folder()) + "/input";
    s.output = std::string(fuzz_folder()) + "/output";
    if (settings.regular) {
        // The bytes before are what a command before has read.
        std::vector<std::uint8_t> file(settings.read_before, 0xA5);
        file.insert(file.end(), data, data + size);
        if (!write_whole(s.input, file.data(), file.size()) ||
            !open_reader(s.in, s.input.c_str(), buffers.input, settings.reader_cap))
            return false;
        if (std::fseek(s.in.file, static_cast<long>(settings.read_before), SEEK_SET) != 0)
            return false;
        start_where_it_stands(s.in);
    } else {
        std::FILE* f = fopencookie(&s.source, "rb", {fuzz_read, nullptr, nullptr, nullptr});
        if (!f)
            return false;
        std::setvbuf(f, nullptr, _IONBF, 0);  // as the programs read: the blocks ours
        attach_reader(s.in, f, buffers.input, settings.reader_cap);
    }
    bool opened;
    if (settings.kept) {
        std::remove(s.output.c_str());
        if (settings.kept_exists && !write_whole(s.output, kept_before, sizeof kept_before))
            return false;
        bool created;
        opened = open_writer_kept(s.out, s.output.c_str(), settings.kept_exists, buffers.output,
                                  settings.writer_cap, created) &&
                 created == !settings.kept_exists;
    } else {
        std::FILE* o = fopencookie(&s.sink, "wb", {nullptr, fuzz_write, nullptr, fuzz_close_sink});
        opened = o != nullptr;
        if (o) {
            std::setvbuf(o, nullptr, _IONBF, 0);
            attach_writer(s.out, o, buffers.output, settings.writer_cap);
        }
    }
    if (!opened)
        close_reader(s.in);
    return opened;
}

// The targets' start: standard output, where the programs print their
// records and tables, goes to /dev/null; 0 when it could.
inline int quiet_standard_output()
{
    return std::freopen("/dev/null", "w", stdout) ? 0 : 1;
}

// Closes both, as the programs do: a kept output that got no codes is
// dropped, and must then be as it was (gone when the run made it); false
// when the writer reports a failure.
inline bool close_fuzz_streams(fuzz_streams& s, const fuzz_settings& settings)
{
    bool written = true;
    if (s.out.taken) {
        written = close_writer(s.out);
    } else {
        drop_writer(s.out);
        std::FILE* f = std::fopen(s.output.c_str(), "rb");
        std::uint8_t held[sizeof kept_before + 1];
        const std::size_t got = f ? std::fread(held, 1, sizeof held, f) : 0;
        if (f)
            std::fclose(f);
        if (settings.kept_exists ? got != sizeof kept_before || std::memcmp(held, kept_before, got) != 0 : f != nullptr)
            std::abort();
    }
    close_reader(s.in);
    return written;
}

// Whether the streams were set to fail.
inline bool may_fail(const fuzz_settings& s)
{
    return s.read_fails_at >= 0 || s.write_fails_at >= 0 || s.close_fails;
}
