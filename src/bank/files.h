// The bank's files, its source and its header (and with --asm the
// assembler source and the codes it includes): checked before anything is
// made, written under temporary names beside their targets, and put in
// place together, or not at all.  A signal that ends the run,
// or a run out of memory, removes what is not in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

struct bank_file {
    std::string path;     // as named
    std::string what;     // what it is, for the reasons given: "the report"
    std::string target;   // the file it is to be: path, or where its links lead
    std::string temp;     // the name it has while it is written
    std::FILE* file = nullptr;
    bool existed = false; // target was there: its mode and owner are kept
    bool compared = false;  // already compared with the target, which it is the same as if same
    bool same = false;
    struct stat old = {};
};

// The files in the order they are put in place, the source last: a
// source that is there finds the rest.  The extras (the report, the
// previews) go first.
struct bank_set {
    bank_file source, header, assembly, codes;
    std::vector<bank_file> extras;
    bool with_assembly = false;
    std::string made_folder;  // a folder for the extras that this run made
    unsigned jobs = 1;        // the threads that may compare them with the files in place
};

// An extra file of the bank and what it is ("the report").
struct extra_name {
    std::string path;
    std::string what;
};

// Checks every name against the inputs and against each other (two that
// are one file would lose one of them), makes the extras' folder where
// there is none, and opens every file under a temporary name; false after
// the reason is reported on standard error, with nothing made.  The
// header's name and the codes' path must be writable in an #include and
// an .incbin line.
bool open_bank_files(bank_set& pair, const std::string& source, const std::string& header,
                     const std::vector<std::string>& inputs, const std::string& assembly = "",
                     const std::string& codes = "", const std::vector<extra_name>& extras = {},
                     const std::string& extras_folder = "");

// Closes them all and renames them into place together: while the renames
// run, the folders are locked against another run, and a rename that fails
// puts the old contents of those renamed before it back.  False after the
// reason is reported; the old set is then as it was.  last, if given,
// writes what is written last once the folders are locked (the report's
// page, which may be found the same as the one in place unwritten); false
// after it reported why.
bool commit_bank_files(bank_set& pair, const std::function<bool()>& last = {});

// Writes an extra (the report, a preview) into its temporary file and
// closes it, so that a bank of any number of previews holds one open at a
// time; false after the reason is reported.
bool write_extra(bank_file& f, const std::string& bytes);

// The same in two steps, for an extra written as it is made: its
// temporary file opened as f.file, then closed; false after the reason is
// reported.
bool open_extra(bank_file& f);
bool close_extra(bank_file& f);

// A file of this run's alone, read and written, with no name: in folder
// where it can be, else wherever the system keeps temporary files; -1
// when none can be made.  It goes when it is closed, or the run ends.
int unnamed_file(const std::string& folder);

// Reads n bytes at offset at of fd into into; false when fewer are there
// (errno set where reading failed).
bool read_at(int fd, char* into, std::size_t n, std::uint64_t at);

// Whether the n bytes at at_a of a are those at at_b of b.
bool same_range(int a, std::uint64_t at_a, int b, std::uint64_t at_b, std::uint64_t n);

// The folder a path is in ("." for a bare name).
std::string folder_of(const std::string& path);

// Closes and removes what was made, and the extras' folder if the run
// made it (a signal that ends the run removes the same).
void drop_bank_files(bank_set& pair);
