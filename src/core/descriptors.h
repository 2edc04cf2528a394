// Descriptors 0-2, the same rules for the three programs: the guard that
// keeps files of the run off them, what a name for one closed at start
// reaches, the fate of standard output, and a run out of memory.
#pragma once

#include <string>

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where one is
// closed, so that no file the program opens takes one of them; ends the
// run with status 1 when /dev/null cannot be opened.  Call it first of all.
void guard_standard_descriptors();

// Whether descriptor fd (0, 1 or 2) was closed when the program started, so
// that what it holds now is the guard's /dev/null.
bool was_closed(int fd);

// The descriptor among 0-2 that was closed at start and that name reaches
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1, or a symlink leading to one of
// them); -1 when it reaches none.
int closed_descriptor_named(const char* name);

// Why name cannot stand for a file of the user's: the reason that it leads
// to a descriptor closed at start (whose /dev/null is the guard's), or
// empty.
std::string closed_reason(const char* name);

// The descriptor a path names by its text (/dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N and their kin); -1 for any
// other path.
int descriptor_named(const std::string& path);

// Ends the run with status 1 when an allocation fails, after cleanup (when
// given) and printing, with console set, the console record's line on
// standard output, and the program's line on standard error: a run out of
// memory stops with a message, never an abort.
void exit_when_out_of_memory(bool console, void (*cleanup)() = nullptr);

// Ends the run so, for a failed allocation found by the caller.
[[noreturn]] void exit_out_of_memory();

// Flushes standard output; true when everything printed to it during the
// run reached it.  Otherwise reports the reason on standard error and
// returns false.  When the run wrote to it, a standard output closed at
// start-up counts as failed.
bool finish_stdout(bool wrote = true);

// Records a failure of standard output found by the caller (a write of
// data with reason as its errno), for finish_stdout to report.
void stdout_failed(int reason);
