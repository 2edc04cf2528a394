// The bank as C: arrays, records, the decoder's tables and the header.
#include "bank/c_target.h"

#include <algorithm>

#include "bank/names.h"
#include "codec/byte_law.h"
#include "emit/c_text.h"

namespace {

// A sound's name string in the table: its file name without the folder.
std::string shown_name(const std::string& file)
{
    const std::string::size_type slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Where the bank's arrays go, and how they are read: the macros a player
// may define first.  An AVR with ELPM (more than 64 KiB of flash) reads
// the codes by their 24-bit address, since they may lie beyond the 64 KiB
// that pgm_read_byte reaches; its records and tables go to the section
// the AVR linker scripts keep in the first 64 KiB.  The ESP8266's flash
// faults on 8- and 16-bit loads: it is read a 32-bit word at a time.
std::string storage_macros(const std::string& p)
{
    return "/* Where the bank's arrays go: program memory on an AVR, read through\n"
           "   <avr/pgmspace.h>; on an AVR of more than 64 KiB of flash (ELPM: the\n"
           "   ATmega1280, 2560, ...) the codes by their 24-bit address, " + p + "_far[n],\n"
           "   and the records and tables in the first 64 KiB; the ESP8266's flash\n"
           "   (.irom.text), read a 32-bit word at a time, through Arduino's\n"
           "   <pgmspace.h> where ARDUINO_ARCH_ESP8266 is defined; plain read-only\n"
           "   data elsewhere.  To put them elsewhere (a section attribute, __flash,\n"
           "   ...), define " + p + "_STORAGE and " + p + "_READ_BYTE, " + p + "_READ_WORD and\n"
           "   " + p + "_READ_SOUND before this header (" + p + "_CODES_STORAGE and\n"
           "   " + p + "_READ_CODE for the codes alone, if they differ). */\n"
           "#ifndef " + p + "_STORAGE\n#if defined(__AVR__)\n#include <avr/pgmspace.h>\n"
           "#if defined(__AVR_HAVE_ELPM__)\n#define " + p + "_FAR 1\n"
           "#define " + p + "_STORAGE __attribute__((__section__(\".progmem.gcc_kestrel\")))\n"
           "#define " + p + "_CODES_STORAGE __attribute__((__section__(\".progmemx.data.kestrel\")))\n"
           "#define " + p + "_READ_CODE(a) pgm_read_byte_far(a)\n"
           "#else\n#define " + p + "_STORAGE PROGMEM\n#endif\n"
           "#define " + p + "_READ_BYTE(p) pgm_read_byte(p)\n"
           "#define " + p + "_READ_WORD(p) pgm_read_word(p)\n#define " + p +
           "_READ_SOUND(to, from) memcpy_P((to), (from), sizeof *(to))\n"
           "#elif defined(__XTENSA__) && (defined(ESP8266) || defined(ARDUINO_ARCH_ESP8266))\n"
           "#if defined(ARDUINO_ARCH_ESP8266)\n#include <pgmspace.h>\n"
           "#define " + p + "_STORAGE PROGMEM\n#define " + p + "_READ_BYTE(p) pgm_read_byte(p)\n"
           "#define " + p + "_READ_WORD(p) pgm_read_word(p)\n#define " + p +
           "_READ_SOUND(to, from) memcpy_P((to), (from), sizeof *(to))\n"
           "#else\n"
           "#define " + p + "_STORAGE __attribute__((__section__(\".irom.text\"), __aligned__(4)))\n"
           "#define " + p + "_READ_BYTE(p) " + p + "_flash_byte(p)\n"
           "#define " + p + "_READ_WORD(p) " + p + "_flash_word(p)\n"
           "#define " + p + "_READ_SOUND(to, from) " + p + "_flash_copy((to), (from), sizeof *(to))\n"
           "/* The ESP8266's flash, read as it must be: aligned 32-bit loads. */\n"
           "static inline uint32_t " + p + "_flash_word32(const void* at)\n{\n"
           "    return *(const volatile uint32_t*)((uintptr_t)at & ~(uintptr_t)3);\n}\n\n"
           "static inline uint8_t " + p + "_flash_byte(const void* at)\n{\n"
           "    return (uint8_t)(" + p + "_flash_word32(at) >> (((uintptr_t)at & 3) * 8));\n}\n\n"
           "static inline uint16_t " + p + "_flash_word(const void* at)\n{\n"
           "    const uintptr_t a = (uintptr_t)at;\n"
           "    return (uint16_t)(" + p + "_flash_byte((const void*)a) | " + p +
           "_flash_byte((const void*)(a + 1)) << 8);\n}\n\n"
           "static inline void " + p + "_flash_copy(void* to, const void* from, uint32_t bytes)\n{\n"
           "    unsigned char* out = (unsigned char*)to;\n"
           "    for (uint32_t at = 0; at < bytes; ++at)\n"
           "        out[at] = " + p + "_flash_byte((const uint8_t*)from + at);\n}\n"
           "#endif\n"
           "#else\n#define " + p + "_STORAGE\n#define " + p + "_READ_BYTE(p) (*(const uint8_t*)(p))\n"
           "#define " + p + "_READ_WORD(p) (*(const uint16_t*)(p))\n#define " + p +
           "_READ_SOUND(to, from) (*(to) = *(from))\n"
           "#endif\n#endif\n"
           "#ifndef " + p + "_CODES_STORAGE\n#define " + p + "_CODES_STORAGE " + p + "_STORAGE\n#endif\n"
           "#ifndef " + p + "_READ_CODE\n#define " + p + "_READ_CODE(a) " + p + "_READ_BYTE(a)\n#endif\n\n";
}

// What an AVR cannot hold, refused where the bank is compiled for one:
// an array beyond 32767 bytes; a bank beyond the part's flash beside its
// vectors (FLASHEND and _VECTORS_SIZE come with <avr/pgmspace.h>); where
// the codes are read near, a bank beyond the 64 KiB that pgm_read_byte
// reaches, vectors counted; where they are read far, records and tables
// beyond those 64 KiB.
std::string avr_limits(const bank_options& options, const std::vector<sound_record>& sounds)
{
    std::string s;
    const std::string& p = options.prefix;
    for (const sound_record& sound : sounds)
        if (sound.bytes > 32767)
            s += "#if defined(__AVR__)\n#error \"" + sound.name + " holds " + std::to_string(sound.bytes) +
                 " codes: an AVR array holds 32767 bytes at most; shorten the sound or give kestrel-bank -r a lower "
                 "rate\"\n#endif\n";
    const flash_use f = flash_of(options, sounds, avr_record_bytes);
    // Far: each record holds its codes' address too, and P_far has it.
    const std::string near = std::to_string(f.codes + f.tables), tables = std::to_string(f.tables + 8 * sounds.size()),
                      far = std::to_string(f.codes + f.tables + 8 * sounds.size());
    s += "#if defined(__AVR__) && defined(" + p + "_FAR) && defined(FLASHEND) && defined(_VECTORS_SIZE)\n"
         "#if " + far + "UL + _VECTORS_SIZE > FLASHEND + 1UL\n"
         "#error \"the bank takes " + far + " bytes of program memory: with the vectors, more than this part's flash (FLASHEND + 1)\"\n"
         "#elif " + tables + "UL + _VECTORS_SIZE > 65536UL\n"
         "#error \"the bank's records and tables take " + tables + " bytes: with the vectors, beyond the 64 KiB that pgm_read_byte reaches\"\n"
         "#endif\n"
         "#elif defined(__AVR__) && defined(FLASHEND) && defined(_VECTORS_SIZE)\n"
         "#if " + near + "UL + _VECTORS_SIZE > FLASHEND + 1UL || " + near + "UL + _VECTORS_SIZE > 65536UL\n"
         "#error \"the bank takes " + near + " bytes of program memory: with the vectors, more than this part's flash "
         "(FLASHEND + 1) or the 64 KiB that pgm_read_byte reaches\"\n"
         "#endif\n"
         "#elif defined(__AVR__) && " + near + "UL > 65535UL\n"
         "#error \"the bank takes " + near + " bytes of program memory: pgm_read_byte reaches the first 64 KiB only\"\n"
         "#endif\n";
    return s;
}

// Whether a sound of the bank has a decoder that starts where its record says.
bool with_start(const std::vector<sound_record>& sounds)
{
    for (const sound_record& s : sounds)
        if (s.coding && s.coding->starts)
            return true;
    return false;
}

// The enum of the sounds, the struct of a record, the arrays declared.
std::string declarations(const std::string& p, const std::vector<sound_record>& sounds, const std::string& coders)
{
    std::string s = "/* The sounds, in the order of the command line. */\nenum " + p + "_index {\n";
    for (const sound_record& sound : sounds)
        s += "    " + sound.name + ",\n";
    s += "    " + p + "_count\n};\n\n";
    s += "struct " + p + "_sound {\n"
         "    const char* name;        /* the file's name, in the bank's storage */\n"
         "    const uint8_t* codes;    /* Kestrel codes, in flash */\n"
         "    uint32_t length;         /* samples: how many the player plays */\n"
         "    uint32_t bytes;          /* what the codes take */\n"
         "    uint32_t coder;          /* its coder: " + coders + " */\n"
         "    uint32_t rate;           /* Hz to play them at: -r, else input_rate / factor, rounded */\n"
         "    uint32_t input_rate;     /* Hz of the WAVE file */\n"
         "    uint32_t factor;         /* frames averaged into one code */\n"
         "    int32_t peak;            /* the largest sample magnitude, 16-bit scale */\n"
         "    int32_t peak_level;      /* the full scale the codes were made for */\n"
         "    int32_t headroom;        /* unused headroom, percent of the peak level */\n" +
         (with_start(sounds) ? "    uint32_t start;          /* the state its decoder starts in (IMA ADPCM: the step index) */\n"
                             : "") +
         "#if defined(" + p + "_FAR)\n"
         "    uint32_t far;            /* its codes' 24-bit address, which " + p + "_sound_at gives: codes\n"
         "                                holds its low 16 bits alone; read them with " + p + "_code */\n"
         "#endif\n"
         "};\n\n";
    s += "extern " + p + "_STORAGE const struct " + p + "_sound " + p + "_sounds[" + p + "_count];\n";
    s += "#if defined(" + p + "_FAR)\n/* Each sound's codes, by their 24-bit address in flash. */\nextern " + p +
         "_STORAGE const uint32_t " + p + "_far[" + p + "_count];\n#endif\n\n";
    for (const sound_record& sound : sounds)
        s += "extern " + p + "_CODES_STORAGE const uint8_t " + sound.name + "_codes[" +
             std::to_string(std::max<std::uint64_t>(sound.bytes, 1)) + "];\n";
    return s;
}

// A sound's record and a code of it, read as the target needs them.
std::string accessors(const std::string& p)
{
    return "/* A sound's record, a code of it and a code's level, read as the target\n"
           "   needs them: one player source serves every target. */\n"
           "static inline void " + p + "_sound_at(int n, struct " + p + "_sound* s)\n{\n"
           "    " + p + "_READ_SOUND(s, &" + p + "_sounds[n]);\n"
           "#if defined(" + p + "_FAR)\n"
           "    s->far = pgm_read_dword(&" + p + "_far[n]);\n"
           "#endif\n}\n\n"
           "static inline uint8_t " + p + "_code(const struct " + p + "_sound* s, uint32_t i)\n{\n"
           "#if defined(" + p + "_FAR)\n"
           "    return " + p + "_READ_CODE(s->far + i);\n"
           "#else\n"
           "    return " + p + "_READ_BYTE(s->codes + i);\n"
           "#endif\n}\n\n";
}

// The player of every coder: its state, its start and its step.
// The player of every coder: its state, its start and its step.  In a
// bank fitted with -f, whose sounds are coded at full scale, it keeps each
// sound's peak level, and with PREFIX_RESTORE_LEVEL defined plays each at
// its own loudness again: the level's distance from silence scaled by the
// peak level over full scale, which a DAC wider than the codes does with
// little loss.
std::string player(const std::string& p, const dac& out, bool fitted, const c_decoder& d)
{
    const std::string type = dac_c_type(out);
    // Each coder's step reads its codes as READ_BYTE(p->codes++): here they
    // are read as codes, far where the target reads them so.
    std::string step = d.step;
    const std::string byte = p + "_READ_BYTE(p->codes++)", code = p + "_READ_CODE(p->codes++)";
    for (std::size_t at = step.find(byte); at != std::string::npos; at = step.find(byte, at + code.size()))
        step.replace(at, byte.size(), code);
    const std::string intro = "/* A player of any sound: " + p + "_play(&player, n) starts sound n, and\n"
                              "   while player.left > 0, " + p + "_next(&player) gives the level of its\n"
                              "   next sample, at the sound's rate.";
    const std::string gain = fitted ? "    int32_t peak_level;      /* the sound's own: " + p +
                                          "_RESTORE_LEVEL plays it at its loudness */\n"
                                    : "";
    const std::string head = "struct " + p + "_player {\n"
                             "#if defined(" + p + "_FAR)\n"
                             "    uint32_t codes;          /* the next code's 24-bit address in flash */\n"
                             "#else\n"
                             "    const uint8_t* codes;    /* the next code, in the bank's storage */\n"
                             "#endif\n"
                             "    uint32_t left;           /* samples still to play */\n" + d.state + gain +
                             "};\n\n"
                             "static inline void " + p + "_play(struct " + p + "_player* p, int n)\n{\n"
                             "    struct " + p + "_sound s;\n"
                             "    " + p + "_sound_at(n, &s);\n"
                             "#if defined(" + p + "_FAR)\n"
                             "    p->codes = s.far;\n"
                             "#else\n"
                             "    p->codes = s.codes;\n"
                             "#endif\n"
                             "    p->left = s.length;\n" + d.start + (fitted ? "    p->peak_level = s.peak_level;\n" : "") +
                             "}\n\n";
    if (!fitted)
        return intro + " */\n" + head + "static inline " + type + " " + p + "_next(struct " + p + "_player* p)\n{\n"
                                                                                      "    --p->left;\n" + step + "}\n\n";
    // (The level less silence, times a peak level of 32768 at most, fits
    // 32 bits for every DAC.)
    const std::string silence = std::to_string(dac_level(out, 0));
    return intro + "  The sounds are at full scale (-f):\n   define " + p +
           "_RESTORE_LEVEL before this header to play each at its own\n   loudness. */\n" + head +
           "static inline " + type + " " + p + "_coded(struct " + p + "_player* p)\n{\n    --p->left;\n" + step +
           "}\n\nstatic inline " + type + " " + p + "_next(struct " + p + "_player* p)\n{\n#ifdef " + p +
           "_RESTORE_LEVEL\n    const int32_t from_silence = (int32_t)" + p + "_coded(p) - " + silence + ";\n    return (" +
           type + ")(" + silence + " + from_silence * p->peak_level / 32768);\n#else\n    return " + p +
           "_coded(p);\n#endif\n}\n\n";
}

}  // namespace

std::string made_by(const bank_options& o)
{
    std::string line = "kestrel-bank";
    const char* coder = o.choose ? "-c auto" : o.coding->option;
    if (*coder)
        line += " " + std::string(coder);
    if (o.invert)
        line += " -i";
    line += o.fit ? " -f" : " -p " + std::to_string(o.peak_level);
    if (o.size_given)
        line += " -s " + std::to_string(o.output_size);
    if (o.rate)
        line += " -r " + std::to_string(o.rate);
    if (o.out.bits)
        line += " -b " + std::to_string(o.out.bits);
    if (o.out.levels)
        line += " --levels " + std::to_string(o.out.levels);
    if (o.by_path)
        line += " -d";
    if (o.assembly)
        line += " --asm";
    return line + " -n " + o.prefix;
}

std::vector<const codec*> bank_coders(const std::vector<sound_record>& sounds)
{
    std::vector<const codec*> used;
    for (const codec* c : codecs())
        for (const sound_record& s : sounds)
            if (s.coding == c) {
                used.push_back(c);
                break;
            }
    return used;
}

namespace {

// The coders whose tables the bank holds: one for each table law its
// sounds use (the noise-shaped codes play through the rounded ones' table).
std::vector<const codec*> table_coders(const std::vector<sound_record>& sounds)
{
    std::vector<const codec*> tables;
    for (const codec* c : bank_coders(sounds)) {
        if (!c->table)
            continue;
        bool held = false;
        for (const codec* t : tables)
            held = held || t->table == c->table;
        if (!held)
            tables.push_back(c);
    }
    return tables;
}

// The coders of the bank with decoders of their own, no table of levels.
std::vector<const codec*> stepping_coders(const std::vector<sound_record>& sounds)
{
    std::vector<const codec*> own;
    for (const codec* c : bank_coders(sounds))
        if (!c->table)
            own.push_back(c);
    return own;
}

// What a record's coder field says of a sound's coder: its table's place
// among the bank's, then the decoders of their own after them.
std::uint32_t coder_index(const std::vector<sound_record>& sounds, const codec* c)
{
    const std::vector<const codec*> tables = table_coders(sounds), own = stepping_coders(sounds);
    for (std::size_t k = 0; k < tables.size(); ++k)
        if (c && c->table && tables[k]->table == c->table)
            return static_cast<std::uint32_t>(k);
    for (std::size_t k = 0; k < own.size(); ++k)
        if (own[k] == c)
            return static_cast<std::uint32_t>(tables.size() + k);
    return 0;
}

// The record's words on its coder field.
std::string coders_named(const bank_options& o, const std::vector<sound_record>& sounds)
{
    const std::vector<const codec*> tables = table_coders(sounds), own = stepping_coders(sounds);
    if (own.empty())
        return "which table of " + o.prefix + "_expand";
    std::string s;
    for (std::size_t k = 0; k < tables.size() + own.size(); ++k)
        s += (k ? ", " : "") + std::to_string(k) + " " + (k < tables.size() ? tables[k] : own[k - tables.size()])->name;
    return s;
}

// Each line of a C fragment one level further in.
std::string indented(const std::string& lines)
{
    std::string s;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at);
        s += "    " + lines.substr(at, end - at + 1);
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    return s;
}

// The decoder of the bank's coders of a byte a sample, through their tables.
c_decoder table_decoder(const bank_options& o, const std::vector<const codec*>& used);

}  // namespace

c_decoder bank_decoder(const bank_options& o, const std::vector<sound_record>& sounds)
{
    std::vector<const codec*> tables = table_coders(sounds), own = stepping_coders(sounds);
    if (tables.empty() && own.empty())
        (o.coding->table ? tables : own).push_back(o.coding);
    const c_request r{o.prefix, o.out, table_peak(o)};
    if (own.empty())
        return table_decoder(o, tables);
    if (tables.empty() && own.size() == 1)
        return own[0]->chip(*own[0], r);
    // Coders of both kinds: each sound's by its record, the tables' last.
    c_decoder d = tables.empty() ? c_decoder{} : table_decoder(o, tables);
    std::string steps;
    for (std::size_t k = 0; k < own.size(); ++k) {
        const c_decoder e = own[k]->chip(*own[k], r);
        d.declarations += e.declarations;
        d.functions += e.functions;
        d.state += e.state;
        d.start += e.start;
        steps += "    if (p->coder == " + std::to_string(tables.size() + k) + ") {\n" + indented(e.step) + "    }\n";
        d.definitions += e.definitions;
        d.bytes += e.bytes;
    }
    d.state += "    uint8_t coder;           /* the sound's coder, as its record says */\n";
    d.start += "    p->coder = (uint8_t)s.coder;\n";
    d.step = steps + d.step;
    return d;
}

namespace {

c_decoder table_decoder(const bank_options& o, const std::vector<const codec*>& used)
{
    const c_request r{o.prefix, o.out, table_peak(o)};
    if (used.size() == 1)
        return used[0]->chip(*used[0], r);
    // Several coders of a byte a sample: each one's levels, one after
    // another, a sound's table at coder x 256.
    const std::string& p = o.prefix;
    const std::string type = dac_c_type(o.out);
    const std::string count = std::to_string(used.size() * 256);
    c_decoder d;
    std::string names;
    for (std::size_t k = 0; k < used.size(); ++k)
        names += (k ? ", " : "") + std::to_string(k) + " " + used[k]->name;
    d.declarations = "\n/* The level of each code of each coder (" + names + "): " + p +
                     "_expand[coder * 256 + code], for the DAC or PWM" +
                     dac_named(o.out) +
                     ". */\nextern " + p + "_STORAGE const " + type + " " + p + "_expand[" + count + "];\n\n";
    const std::string read = std::string(type == "uint8_t" ? "BYTE" : "WORD");
    d.functions = "static inline " + type + " " + p + "_level_of(const struct " + p +
                  "_sound* s, uint8_t code)\n{\n    return (" + type + ")" + p + "_READ_" + read + "(&" + p +
                  "_expand[s->coder * 256u + code]);\n}\n\n";
    d.state = "    uint16_t table;          /* where its coder's levels begin */\n";
    d.start = "    p->table = (uint16_t)(s.coder * 256u);\n";
    d.step = "    return (" + type + ")" + p + "_READ_" + read + "(&" + p + "_expand[p->table + " + p +
             "_READ_BYTE(p->codes++)]);\n";
    d.definitions = "\n" + p + "_STORAGE const " + type + " " + p + "_expand[" + count + "] = {";
    std::size_t at = 0;
    for (const codec* c : used) {
        long levels[256];
        decoding_levels(*c, r.peak, o.out, levels);
        for (long v : levels)
            append_row_cell(d.definitions, at++, v, {});
    }
    d.definitions += "\n};\n";
    d.bytes = used.size() * 256 * (type == "uint8_t" ? 1 : 2);
    return d;
}

}  // namespace

flash_use flash_of(const bank_options& options, const std::vector<sound_record>& sounds, std::uint64_t record)
{
    flash_use f;
    f.decoding = bank_decoder(options, sounds).bytes;
    f.tables = f.decoding;
    const std::uint64_t start = with_start(sounds) ? 4 : 0;
    for (const sound_record& s : sounds) {
        f.codes += std::max<std::uint64_t>(s.bytes, 1);
        f.tables += record + start + shown_name(s.file).size() + 1;
    }
    return f;
}

std::string codes_array_open(const bank_options& options, const sound_record& sound, std::size_t length)
{
    return "\n/* " + c_comment(sound.file) + ": " + std::to_string(length) + " codes */\n" + options.prefix +
           "_CODES_STORAGE const uint8_t " + sound.name + "_codes[" + std::to_string(length ? length : 1) + "] = {";
}

void append_codes(std::string& array, std::size_t first, const unsigned char* codes, std::size_t n)
{
    append_hex_cells(array, first, codes, n, 16);
}

std::string codes_array_close(std::size_t length)
{
    return length ? "\n};\n" : "\n    0x80, /* no codes: one of silence, for C */\n};\n";
}

std::string codes_array(const bank_options& options, const sound_record& sound,
                        const std::vector<unsigned char>& codes)
{
    std::string array = codes_array_open(options, sound, codes.size());
    append_codes(array, 0, codes.data(), codes.size());
    return array + codes_array_close(codes.size());
}

std::string source_tables(const bank_options& options, const std::vector<sound_record>& sounds)
{
    const std::string& p = options.prefix;
    // The names in one array of the bank's storage, each ended by a 0, as
    // characters, not a string literal: C guarantees a literal of 4,095
    // characters only, and a folder's names take more; at: where each
    // begins.
    std::string list;
    std::vector<std::size_t> at;
    std::size_t offset = 0;
    for (const sound_record& s : sounds) {
        const std::string name = shown_name(s.file);
        list += "\n   ";
        for (char c : name)
            list += " " + c_char(c) + ",";
        list += " 0,";
        at.push_back(offset);
        offset += name.size() + 1;
    }
    std::string s = "\nstatic " + p + "_STORAGE const char " + p + "_names[] = {" + list + "\n};\n";
    // Where the codes are read far, each record's far address is given by
    // the table below, not by its initializer, and each sound's codes'
    // address is written by the assembler, which alone can write all 24
    // bits of a symbol's address.
    s += "\n#if defined(" + p + "_FAR)\n#pragma GCC diagnostic push\n"
         "#pragma GCC diagnostic ignored \"-Wmissing-field-initializers\"\n#endif\n";
    s += p + "_STORAGE const struct " + p + "_sound " + p + "_sounds[" + p + "_count] = {\n";
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        const sound_record& r = sounds[k];
        s += "    {" + p + "_names + " + std::to_string(at[k]) + ", " + r.name + "_codes, " +
             std::to_string(r.samples) + "u, " + std::to_string(r.bytes) + "u, " +
             std::to_string(coder_index(sounds, r.coding)) + "u, " + std::to_string(r.rate) + "u, " +
             std::to_string(r.input_rate) + "u, " + std::to_string(r.factor) + "u, " + std::to_string(r.peak) +
             ", " + std::to_string(r.peak_level) + ", " + std::to_string(r.headroom) +
             (with_start(sounds) ? ", " + std::to_string(r.start) + "u" : std::string()) + "},\n";
    }
    s += "};\n#if defined(" + p + "_FAR)\n#pragma GCC diagnostic pop\n\n__asm__(\n"
         "    \".pushsection .progmem.gcc_kestrel, \\\"a\\\", @progbits\\n\"\n"
         "    \".global " + p + "_far\\n\"\n    \".type " + p + "_far, @object\\n\"\n"
         "    \".balign 2\\n\"\n    \"" + p + "_far:\\n\"\n";
    for (const sound_record& r : sounds)
        s += "    \".long " + r.name + "_codes\\n\"\n";
    s += "    \".size " + p + "_far, " + std::to_string(4 * sounds.size()) + "\\n\"\n    \".popsection\\n\");\n#endif\n";
    return s + bank_decoder(options, sounds).definitions;
}

std::string header_text(const bank_options& options, const std::vector<sound_record>& sounds)
{
    const std::string& p = options.prefix;
    const std::string guard = guard_of(p);
    const c_decoder d = bank_decoder(options, sounds);
    return "/* A sound bank, written by\n   " + made_by(options) +
           "\n   Do not edit: it is made again from the WAVE files. */\n"
           "#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n" + storage_macros(p) +
           avr_limits(options, sounds) + "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n" + declarations(p, sounds, coders_named(options, sounds)) +
           d.declarations + accessors(p) + d.functions + player(p, options.out, options.fit, d) +
           "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
}
