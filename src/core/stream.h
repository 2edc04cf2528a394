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

#if defined(KESTREL_FUZZ_STREAMS)
// Fuzzing: pages of 16 bytes, so that refills, moves of the bytes left
// and the ends of blocks happen inside small inputs; the fuzz input lends
// each stream as much of its buffer as it chooses, from two frames to
// room for the widest vector loop's blocks.
constexpr std::size_t stream_buffer_size = 2048;
constexpr std::size_t stream_page = 16;
#elif defined(KESTREL_SMALL_STREAMS)
// Tests: buffers of a few frames, so that refills, moves of the bytes
// left and the ends of blocks happen inside small inputs.
constexpr std::size_t stream_buffer_size = 96;
constexpr std::size_t stream_page = 16;
#else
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
#endif

// The two buffers of a run, one for its input and one for its output.
// Buffers lent to a reader or writer start on a page and hold a multiple
// of pages.
struct stream_buffers {
    alignas(stream_page) unsigned char input[stream_buffer_size];
    alignas(stream_page) unsigned char output[stream_buffer_size];
};

struct reader {
    std::FILE* file = nullptr;   // the underlying stream, opened by open_reader
    const char* name = "";       // the input's name as given, for messages
    unsigned char* buf = nullptr;  // storage lent by the caller, cap bytes
    std::size_t cap = 0;         // size of buf
    std::size_t pos = 0;         // first unread byte in buf
    std::size_t end = 0;         // one past the last buffered byte
    std::uint64_t start = 0;     // where the file stood before the first read (see start_where_it_stands)
    std::uint64_t offset = 0;    // bytes read from the stream so far
    bool drained = false;        // the stream has reported its end or an error
    bool eof = false;            // a read of the program ran short
    int reason = 0;              // errno of a read error that ended the input
};

struct writer {
    std::FILE* file = nullptr;   // the underlying stream, opened by open_writer
    const char* name = "";       // the output's name as given, for messages
    bool created = false;        // open_writer_kept made the file
    bool truncate_pending = false;  // a kept regular file, not yet taken
    bool taken = true;           // false until take_writer, for a kept writer
    unsigned char* buf = nullptr;  // storage lent by the caller, cap bytes
    std::size_t cap = 0;         // size of buf
    std::size_t len = 0;         // bytes waiting in buf
    bool error = false;          // a write, flush or close has failed
    int reason = 0;              // errno of the first failure
};

#if defined(KESTREL_FUZZ_STREAMS)
// Fuzzing: where it is set, open_reader reads the stream it gives for a
// name, if it gives one (a reader that fails where the fuzz input says).
extern std::FILE* (*fuzz_reader_for)(const char* name);
#endif

// Reads from an open stream, which close_reader will close.
void attach_reader(reader& r, std::FILE* file, unsigned char* buf, std::size_t cap);

// Counts the reader's place from where its regular file stands now, as for
// a standard input that a command before has read in part; call it before
// the first read.  A pipe has no place: it starts at 0.
void start_where_it_stands(reader& r);

// Opens name for binary reading; false when it cannot be opened.
bool open_reader(reader& r, const char* name, unsigned char* buf, std::size_t cap);
void close_reader(reader& r);

// Copies up to n bytes to dst and returns how many; sets eof when short.
std::size_t read_bytes(reader& r, void* dst, std::size_t n);

// Reads and discards up to n bytes, returns how many; sets eof when short.
std::uint64_t skip_bytes(reader& r, std::uint64_t n);

// The bytes from the reader's place to the end of a regular file, by
// fstat; -1 for a pipe, FIFO, socket, terminal or device, whose length is
// not known.
std::int64_t bytes_left(const reader& r);

// Takes n bytes that fill made contiguous at r.buf + r.pos.
inline void advance(reader& r, std::size_t n)
{
    r.pos += n;
}

// Makes at least want bytes (want <= cap - stream_page) contiguous at
// r.buf + r.pos when the stream still has them, and returns how many are
// buffered there.
// Does not touch eof: taking the bytes is the caller's read.
std::size_t fill(reader& r, std::size_t want);

// Writes to an open stream, which close_writer will close.
void attach_writer(writer& w, std::FILE* file, unsigned char* buf, std::size_t cap);

// Creates or truncates name for binary writing; false when it cannot.
bool open_writer(writer& w, const char* name, unsigned char* buf, std::size_t cap);

// Creates name for binary writing, only when no file of that name exists
// (errno EEXIST then); false when it cannot.
bool open_writer_new(writer& w, const char* name, unsigned char* buf, std::size_t cap);

// Opens name for binary writing, creating it when it does not exist, but
// truncates an existing regular file only when take_writer is called: an
// input refused before its first codes leaves the old output as it was.
// created tells whether this open made the file.  FIFOs and devices open
// as for open_writer.  exists is what a stat of name said just before: the
// open that is likely to succeed is tried first.
bool open_writer_kept(writer& w, const char* name, bool exists, unsigned char* buf, std::size_t cap,
                      bool& created);

// Truncates a kept file, once, before its first byte is written; false when
// the output has failed.
bool take_writer(writer& w);

// Closes a kept writer that was never taken: a file that its open created
// is removed, any other is left as it was.
void drop_writer(writer& w);

// Returns room for at least want bytes (want <= cap - stream_page) at
// w.buf + w.len, flushing first when needed; nullptr once the output has
// failed.
unsigned char* room(writer& w, std::size_t want);

// Counts n bytes written into the room that room gave.
inline void commit(writer& w, std::size_t n)
{
    w.len += n;
}

// Appends n bytes; false once the output has failed.
bool write_bytes(writer& w, const void* src, std::size_t n);

// Writes out what is buffered; false once the output has failed.
bool flush_writer(writer& w);

// Flushes and closes; false when anything written was lost.
bool close_writer(writer& w);
