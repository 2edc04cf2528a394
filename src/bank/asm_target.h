// The bank's codes for an assembler: one binary file of every sound's
// codes, and an assembler source that includes it with .incbin under the
// arrays' names, sizes and alignment of the C form.
#pragma once

#include <cstdint>
#include <string>

#include "bank/sound.h"

// Whether a name can be written in the quoted string of an .incbin line:
// anything but a double quote, a backslash or a newline, which would end
// the string, start an escape or end the line.
bool incbin_quotable(const std::string& name);

// A quotable name as the quoted string of an assembler line.
std::string asm_string(const std::string& name);

// The source's first lines: where the codes go on each target.
std::string asm_prologue(const std::string& made_by);

// A sound's array over length bytes at offset of the codes' file, named
// as it is in the folder of the assembler source: the assembler finds it
// in its current folder or on its include path (-I), wherever the two
// files have moved together.
std::string asm_entry(const sound_record& sound, const std::string& name, std::uint64_t offset,
                      std::uint64_t length);

// The source's last lines.
std::string asm_epilogue();
