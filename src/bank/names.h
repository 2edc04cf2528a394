// The names a bank takes: its files' beside its source, its prefix, its
// header's guard, and each sound's, checked against C and against each
// other.
#pragma once

#include <string>
#include <vector>

#include "bank/options.h"
#include "bank/sound.h"

// The name of a file beside a source: its .c replaced by the extension,
// else the extension added; the header's is .h.
std::string sibling_name(const std::string& source, const std::string& extension);
std::string header_name(const std::string& source);

// A path's last part, the name it has in its folder: how the source names
// its header, and the assembler source the codes' file beside it.
std::string base_name(const std::string& path);

// The name a sound takes from its file, after the prefix and a _: the
// file name without folder or extension (what follows its last dot, unless
// the name begins with it), letters and digits as they are,
// each run of other characters one _, none at either end (empty when
// nothing is left).
std::string sound_name(const std::string& file);

// The default prefix for a source's name: its sound name, with bank_
// before a leading digit (8bit.c gives bank_8bit). The prefix begins every
// identifier the bank declares at file scope, where C reserves those that
// begin with _, so it begins with a letter.
std::string prefix_of(const std::string& output);

// Why a prefix makes names C cannot take, whatever the sounds: it must be
// an identifier that begins with a letter, does not end in _ (its names
// would hold __) and is no keyword or reserved name. Empty when it fits.
std::string prefix_fault(const std::string& prefix);

// The header's guard.
std::string guard_of(const std::string& prefix);

// The names of the sounds, checked: every identifier the bank declares is
// valid, taken by nothing where the bank is included, and declared once.
// Every fault is named, so that a folder is mended in one pass; false
// after they are.
bool name_sounds(const bank_options& options, const std::vector<std::string>& inputs,
                 std::vector<sound_record>& sounds);
