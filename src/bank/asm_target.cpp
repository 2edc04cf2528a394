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
    // The section of each sound's codes is a macro, so that a build may
    // give its own (-D'KESTREL_CODES_SECTION(name)=...'): by default in
    // program memory on an AVR (beyond the code, read by 24-bit address,
    // on one with ELPM, as the header reads them there), in the ESP8266's
    // flash, 4-byte aligned as its C arrays are, and in read-only data
    // elsewhere.
    return "/* The codes of a sound bank, written by\n   " + made_by +
           "\n   Do not edit: it is made again from the WAVE files. */\n"
           "/* Each sound's section: program memory on an AVR (read by 24-bit address\n"
           "   on one with ELPM), the flash of an ESP8266, read-only data elsewhere;\n"
           "   define KESTREL_CODES_SECTION(name) to choose another. */\n"
           "#ifndef KESTREL_CODES_SECTION\n"
           "#if defined(__AVR__) && defined(__AVR_HAVE_ELPM__)\n"
           "#define KESTREL_CODES_SECTION(name) .section .progmemx.data.name, \"a\"\n"
           "#elif defined(__AVR__)\n#define KESTREL_CODES_SECTION(name) .section .progmem.data.name, \"a\"\n"
           "#elif defined(__XTENSA__) && (defined(ESP8266) || defined(ARDUINO_ARCH_ESP8266))\n"
           "#define KESTREL_CODES_SECTION(name) .section .irom.text.name, \"a\"; .balign 4\n"
           "#else\n#define KESTREL_CODES_SECTION(name) .section .rodata.name, \"a\"\n#endif\n#endif\n";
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
    // A stack that need not be executable, said where the C compiler says
    // it of its own objects: GCC on hosted ELF systems, clang on every ELF
    // target.  A linker that finds the note in one object and not in the
    // others warns that they imply an executable stack (bare-metal GCC
    // writes none).  The directive is one line: no continuation to read.
    return "\n#if defined(__ELF__) && (defined(__linux__) || defined(__gnu_linux__) || defined(__gnu_hurd__) || "
           "defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__) || defined(__DragonFly__) || "
           "defined(__clang__))\n"
           "    .section .note.GNU-stack, \"\", %progbits\n#endif\n";
}
