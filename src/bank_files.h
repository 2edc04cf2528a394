// The bank's two files, its source and its header: checked before
// anything is made, written under temporary names beside their targets,
// and put in place as a pair, or not at all.  A signal that ends the run,
// or a run out of memory, removes what is not in place.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

struct bank_file {
    std::string path;     // as named
    std::string target;   // the file it is to be: path, or where its links lead
    std::string temp;     // the name it has while it is written
    std::FILE* file = nullptr;
    bool existed = false; // target was there: its mode and owner are kept
    struct stat old = {};
};

struct bank_pair {
    bank_file source, header;
};

// Checks both names against the inputs and opens both files under
// temporary names; false after the reason is reported on standard error,
// with nothing made.
bool open_bank_files(bank_pair& pair, const std::string& source, const std::string& header,
                     const std::vector<std::string>& inputs);

// Closes both and renames them into place together: while both renames
// run, the folders are locked against another run, and a second rename
// that fails puts the first file's old contents back.  False after the
// reason is reported; the old pair is then as it was.
bool commit_bank_files(bank_pair& pair);

// Closes and removes what was made.
void drop_bank_files(bank_pair& pair);
