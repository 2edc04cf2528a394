// The bank's codes for an assembler.
#include "bank/asm_target.h"

#include "emit/c_text.h"

bool incbin_quotable(const std::string& name)
{
    for (char c : name)
        if (c == '"' || c == '\\' || c == '\n')
            return false;
    return !name.empty();
}

std::string asm_string(const std::string& name)
{
    // Control bytes as octal escapes, which GNU as and LLVM's assembler
    // read alike: the line then holds no byte the C preprocessor that
    // runs first on a .S, or an editor, might take otherwise.  Every
    // other byte, a name's UTF-8 included, is written as it is.
    static const char digits[] = "01234567";
    std::string quoted = "\"";
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            quoted += {'\\', digits[c >> 6], digits[(c >> 3) & 7], digits[c & 7]};
        else
            quoted += static_cast<char>(c);
    return quoted + "\"";
}

std::string asm_prologue(const std::string& made_by)
{
    return "/* The codes of a sound bank, written by\n   " + made_by +
           "\n   Do not edit: it is made again from the WAVE files. */\n"
           "/* In program memory on an AVR, in read-only data elsewhere. */\n"
           "#if defined(__AVR__)\n#define KESTREL_CODES_SECTION(name) .section .progmem.data.name, \"a\"\n"
           "#else\n#define KESTREL_CODES_SECTION(name) .section .rodata.name, \"a\"\n#endif\n";
}

std::string asm_entry(const sound_record& sound, const std::string& name, std::uint64_t offset,
                      std::uint64_t length)
{
    const std::string id = sound.name + "_codes";
    std::string entry = "\n/* " + c_comment(sound.file) + ": " + std::to_string(length) + " codes */\n" +
                        "    KESTREL_CODES_SECTION(" + id + ")\n    .global " + id + "\n    .type " + id +
                        ", %object\n" + id + ":\n";
    entry += length ? "    .incbin " + asm_string(name) + ", " + std::to_string(offset) + ", " + std::to_string(length) + "\n"
                    : "    .byte 0x80 /* no codes: one of silence, as in C */\n";
    return entry + "    .size " + id + ", " + std::to_string(length ? length : 1) + "\n";
}

std::string asm_epilogue()
{
    return "\n#if defined(__ELF__)\n    .section .note.GNU-stack, \"\", %progbits\n#endif\n";
}
