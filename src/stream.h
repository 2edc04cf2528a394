// Buffered input and output of the program's own.
//
// The reader fills a large buffer by block reads from a stdio stream and
// never seeks, so pipes and FIFOs work like files.  Its `eof` flag follows
// one rule: it is set only by a read of the program that gets fewer bytes
// than it asked for; a read that ends exactly at the last byte leaves it
// clear.  The walker and the frame loop both rely on that rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes of each stream buffer: large enough that a block read or write
// costs far more than the call that makes it (512 KiB measured a few per
// cent faster than 256 KiB, and no slower than 1 MiB).
constexpr std::size_t stream_buffer_size = 512 * 1024;

// The page size the buffers keep step with.  The kernel copies a read or a
// write between the page cache and our buffer; where the two addresses sit
// at different offsets in their pages the copy runs about half as fast.
// So buffers start on a page, reads land at the page offset of their place
// in the stream, and writes leave at the page offset of theirs.
constexpr std::size_t stream_page = 4096;

struct reader {
    std::FILE* file = nullptr;   // the underlying stream, opened by open_reader
    unsigned char* buf = nullptr;  // storage lent by the caller, cap bytes
    std::size_t cap = 0;         // size of buf
    std::size_t pos = 0;         // first unread byte in buf
    std::size_t end = 0;         // one past the last buffered byte
    std::uint64_t offset = 0;    // bytes read from the stream so far
    bool drained = false;        // the stream has reported its end or an error
    bool eof = false;            // a read of the program ran short
    int reason = 0;              // errno of a read error that ended the input
};

struct writer {
    std::FILE* file = nullptr;   // the underlying stream, opened by open_writer
    unsigned char* buf = nullptr;  // storage lent by the caller, cap bytes
    std::size_t cap = 0;         // size of buf
    std::size_t len = 0;         // bytes waiting in buf
    bool error = false;          // a write, flush or close has failed
    int reason = 0;              // errno of the first failure
};

// Reads from an open stream, which close_reader will close.
void attach_reader(reader& r, std::FILE* file, unsigned char* buf, std::size_t cap);

// Opens name for binary reading; false when it cannot be opened.
bool open_reader(reader& r, const char* name, unsigned char* buf, std::size_t cap);
void close_reader(reader& r);

// Copies up to n bytes to dst and returns how many; sets eof when short.
std::size_t read_bytes(reader& r, void* dst, std::size_t n);

// Reads and discards up to n bytes, returns how many; sets eof when short.
std::uint64_t skip_bytes(reader& r, std::uint64_t n);

// Buffers lent to a reader or writer start on a page and hold a multiple
// of pages.

// Makes at least want bytes (want <= cap - stream_page) contiguous at
// r.buf + r.pos when the stream still has them, and returns how many are
// buffered there.
// Does not touch eof: taking the bytes is the caller's read.
std::size_t fill(reader& r, std::size_t want);

// Writes to an open stream, which close_writer will close.
void attach_writer(writer& w, std::FILE* file, unsigned char* buf, std::size_t cap);

// Creates or truncates name for binary writing; false when it cannot.
bool open_writer(writer& w, const char* name, unsigned char* buf, std::size_t cap);

// Returns room for at least want bytes (want <= cap - stream_page) at
// w.buf + w.len, flushing first when needed; nullptr once the output has
// failed.
unsigned char* room(writer& w, std::size_t want);

// Appends n bytes; false once the output has failed.
bool write_bytes(writer& w, const void* src, std::size_t n);

// Writes out what is buffered; false once the output has failed.
bool flush_writer(writer& w);

// Flushes and closes; false when anything written was lost.
bool close_writer(writer& w);

// Descriptors and the console, the same rules for both programs.

// Whether the file open on fd is the file at name, symlinks followed: the
// same device and inode, whatever the file type (FIFOs and devices too).
// False when name does not exist yet.
bool same_file(int fd, const char* name);

// Whether two descriptors are open on the same file.
bool same_open_file(int fd, int other);

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where one is
// closed, so that no file the program opens takes one of them; ends the
// run with status 1 when /dev/null cannot be opened.  Call it first of all.
void guard_standard_descriptors(const char* program);

// Flushes standard output; true when everything printed to it during the
// run reached it.  Otherwise prints "program: error writing standard
// output: " and the reason on standard error and returns false.  When the
// run wrote to it, a standard output closed at start-up counts as failed.
bool finish_stdout(const char* program, bool wrote = true);

// Records a failure of standard output found by the caller (a write of
// data with reason as its errno), for finish_stdout to report.
void stdout_failed(int reason);
