// The one line each program writes on standard error ("PROGRAM: NAME:
// REASON"), the banner all three print, the wording they share, and how a
// name from outside is shown in a line or a command.
#pragma once

#include <string>

// The name every line on standard error begins with; set first of all.
void set_program_name(const char* name);
const char* program_name();

// The banner: kestrel's first lines, and every program's --version.
void print_banner();

// Holds the lines this thread would print on standard error in lines
// instead (nullptr: prints them again), so that the lines of work done at
// once on several threads are printed in the order the work has.
void hold_messages(std::string* lines);

// Prints "PROGRAM: NAME: REASON"; a fatal reason adds that the run stops.
void print_failure(const std::string& name, const std::string& reason, bool fatal = false);

// Prints "PROGRAM: TEXT", for an error of the run rather than of an input.
void print_error(const std::string& text);

// Prints "PROGRAM: warning: TEXT".
void print_warning(const std::string& text);

// What a run that cannot allocate prints before it ends, with console set
// the console record's line on standard output too.  Allocates nothing.
void print_out_of_memory(bool console);

// Prints "PROGRAM: WHAT" and the usage text to standard error; returns the
// status of a wrong command line.
int usage_error(const std::string& what, const char* usage);

// A wrong value that its line explains whole (a name refused, and why):
// the line, and where the usage is, not the usage itself.
int value_error(const std::string& what);

struct option_reading;

// Prints the usage or the banner on standard output when a reading of the
// options of kestrel-expand or kestrel-bank asked for it; whether it did.
bool print_help_or_version(const option_reading& r, const char* usage);

// The fault of a reading of those options, as its usage error says it;
// empty when there is none.
std::string option_fault(const option_reading& r);

// A word as a POSIX shell reads it back, quoted only where it needs it; a
// file name that begins with - is quoted as well.
std::string shell_word(const std::string& word, bool file_name = false);

// A value from the environment on one line: control bytes as \n, \t or
// \xHH, so that a failure stays one line.
std::string one_line(const std::string& text);

// Why an input or an output failed, in words all the programs use.
namespace reason {

std::string cannot_open(int error);
std::string cannot_write(const std::string& output, int error);
std::string later_input(const std::string& output);
// "standard output (descriptor 1) was closed when PROGRAM started"
std::string descriptor_was_closed(int fd);
// "standard output is the input NAME: WHAT would be written into it"
std::string stdout_is_input(const std::string& input, const std::string& what);

}  // namespace reason

namespace text {

std::string no_dev_null();
std::string stdout_failed(int error);
std::string system_error(int error);  // strerror's text
// Command lines of kestrel-expand and kestrel-bank.
std::string unknown_option(char letter);
std::string needs_value(char letter, const char* name = nullptr);

}  // namespace text
