// What lies around the streams, the same rules for both programs: the
// descriptors 0-2, the console, files that must not be written over, the
// one way an input and an output are opened, and a run out of memory.
#pragma once

#include <map>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

#include "stream.h"

// Whether the file open on fd is the file at name, symlinks followed: the
// same device and inode, whatever the file type (FIFOs and devices too).
// False when name does not exist yet.
bool same_file(int fd, const char* name);

// Whether two descriptors are open on the same file.
bool same_open_file(int fd, int other);

// Whether two files as stat describes them are one: the same device and
// inode, or two nodes of one block device.
bool same_inode(const struct stat& a, const struct stat& b);

// Whether a file is the one standard output is open on (looked up once).
bool is_standard_output(const struct stat& file);

// The files that a run's inputs name, by device and inode, each with the
// last place on the command line that names it: so that an output can be
// checked against every input still to come, and a batch of many inputs
// costs one stat each.
struct input_files {
    std::map<std::pair<dev_t, ino_t>, int> last;
};

// Notes the input at place `at`; a name that does not exist is left out.
void note_input(input_files& inputs, const char* name, int at);

// Whether the file at name, or the file as stat describes it, is an input
// named after place `at`.
bool named_later(const input_files& inputs, const char* name, int at);
bool named_later(const input_files& inputs, const struct stat& file, int at);

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where one is
// closed, so that no file the program opens takes one of them; ends the
// run with status 1 when /dev/null cannot be opened.  Call it first of all.
void guard_standard_descriptors(const char* program);

// Whether descriptor fd (0, 1 or 2) was closed when the program started, so
// that what it holds now is the guard's /dev/null.
bool was_closed(int fd);

// What a failure says of descriptor fd (0, 1 or 2) closed at start:
// "standard output (descriptor 1) was closed when PROGRAM started".
std::string closed_at_start_text(int fd, const char* program);

// The descriptor among 0-2 that was closed at start and that name reaches
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1, or a symlink leading to one of
// them); -1 when it reaches none.
int closed_descriptor_named(const char* name);

// Ends the run with status 1 when an allocation fails, after printing
// console (on standard output, when not null) and line (on standard
// error): a run out of memory stops with a message, never an abort.
void exit_when_out_of_memory(const char* console, const char* line);

// Flushes standard output; true when everything printed to it during the
// run reached it.  Otherwise prints "program: error writing standard
// output: " and the reason on standard error and returns false.  When the
// run wrote to it, a standard output closed at start-up counts as failed.
bool finish_stdout(const char* program, bool wrote = true);

// Records a failure of standard output found by the caller (a write of
// data with reason as its errno), for finish_stdout to report.
void stdout_failed(int reason);

// Opens name for reading as open_reader does, and refuses a directory
// (EISDIR); false with the errno in error.  st is the file's stat, for
// check_output.
bool open_input(reader& r, const char* name, unsigned char* buf, std::size_t cap, struct stat& st,
                int& error);

// Why an output may not be written, for an input open on in_fd at place
// `at` of the command line.
enum class output_refusal {
    none,
    is_input,           // the output is the input itself
    later_input,        // an input named later on the command line
    closed_descriptor,  // a name for a descriptor closed at start; closed_fd says which
    is_standard_output, // the file standard output goes to (only where the console counts)
};

struct output_check {
    output_refusal refusal = output_refusal::none;
    int closed_fd = -1;
    bool exists = false;  // a file of that name exists now
};

// Checks the output name before it is opened, for an input whose stat is
// in_st.  With console set, the file standard output is open on counts
// too (a device there does not).
output_check check_output(const struct stat& in_st, const char* name, const input_files& inputs,
                          int at, bool console);
