// File identity, the same rules for the three programs: when two names or
// descriptors are one file, the inputs a command line names, the check
// that an output destroys no file it must not, and the one way an input
// is opened.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "core/stream.h"

// Whether input names a FIFO that output names too: opening it to read
// would wait for a writer that only this run could be, for ever.
bool fifo_is_its_output(const char* input, const char* output);

// Whether two descriptors are open on the same file.
bool same_open_file(int fd, int other);

// Whether two files as stat describes them are one: the same device and
// inode, or two nodes of one block device.
bool same_inode(const struct stat& a, const struct stat& b);

// Whether a file is the one standard output, or standard error, is open on
// (looked up once).
bool is_standard_output(const struct stat& file);
bool is_standard_error(const struct stat& file);

// The files that a run's inputs name, by device and inode, each with the
// last place on the command line that names it: so that an output can be
// checked against every input still to come, and a batch of many inputs
// costs one stat each.
struct input_files {
    std::map<std::pair<dev_t, ino_t>, int> last;
};

// Notes the input at place `at`; a name that does not exist is left out.
void note_input(input_files& inputs, const char* name, int at);

// The input among names that descriptor fd (1 or 2) is open on, by device
// and inode, or empty: text the program writes there would go into that
// input.  An input read from standard input (- or a name for descriptor 0)
// is no file of the command line's, and a device there (a terminal,
// /dev/null) is no file of the user's.
std::string input_on_descriptor(int fd, const std::vector<std::string>& names);

// Whether standard error, and with stdout_holds standard output, are open
// on none of the inputs, to be asked before anything is written; otherwise
// reports it and returns false.  stdout_holds says what the program writes
// to standard output ("the console record"), nullptr when it writes nothing
// there.  A standard error that is an input takes no line: nothing is
// written then.
bool standard_streams_clear(const std::vector<std::string>& inputs, const char* stdout_holds);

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
    later_input,        // an input named later on the command line; input_at says where
    closed_descriptor,  // a name for a descriptor closed at start; closed_fd says which
    is_standard_output, // the file standard output goes to (only where the console counts)
    is_standard_error,  // the file standard error goes to (likewise)
};

struct output_check {
    output_refusal refusal = output_refusal::none;
    int closed_fd = -1;
    int input_at = -1;    // for later_input: the last place that names it
    bool exists = false;  // a file of that name exists now
};

// Checks the output name before it is opened, for an input whose stat is
// in_st (zero when there is none).  With console set, the files standard
// output and standard error are open on count too (a device there does
// not).
output_check check_output(const struct stat& in_st, const char* name, const input_files& inputs,
                          int at, bool console);
