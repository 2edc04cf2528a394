// The sound bank: each input walked into its values and coded, the bank
// written under temporary names and renamed into place whole.
#include "bank.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "bank_files.h"
#include "bank_report.h"
#include "bank_sound.h"
#include "c_source.h"
#include "expansion.h"
#include "files.h"
#include "messages.h"
#include "options.h"

namespace {

// Makes one sound and writes its array, and, for a report or previews,
// fills its view; false after the reason is reported.
bool convert_sound(sound_record& sound, const bank_options& options, sound_buffers& b, bank_pair& files,
                   std::uint64_t& offset, sound_view& view)
{
    // The codes of one sound at a time are held, in memory.
    std::vector<unsigned char> codes;
    const bool viewed = !options.report.empty() || !options.preview.empty();
    sound_values values;
    if (!make_sound(sound, codes, options, b, viewed ? &values : nullptr))
        return false;
    if (viewed)
        view_sound(view, values.before, values.clipped, codes, options, b.played,
                   options.fit ? sound.peak_level / 32768.0 : 1.0, sound.rate, !options.report.empty());
    const std::size_t length = codes.size();
    const std::string about = c_comment(sound.file) + ": " + std::to_string(length) + " codes";
    if (files.with_assembly) {
        // The codes into the binary file, and the array's symbol over them:
        // the C form's name, size and alignment.
        if (length > 0)
            std::fwrite(codes.data(), 1, length, files.codes.file);
        const std::string id = sound.name + "_codes";
        std::string entry = "\n/* " + about + " */\n    KESTREL_CODES_SECTION(" + id + ")\n    .global " + id +
                            "\n    .type " + id + ", %object\n" + id + ":\n";
        entry += length ? "    .incbin \"" + absolute_target(files.codes) + "\", " + std::to_string(offset) + ", " +
                              std::to_string(length) + "\n"
                        : "    .byte 0x80 /* no codes: one of silence, as in C */\n";
        entry += "    .size " + id + ", " + std::to_string(length ? length : 1) + "\n";
        std::fputs(entry.c_str(), files.assembly.file);
        offset += length;
        return true;
    }
    std::string array = "\n/* " + about + " */\n" + options.prefix + "_STORAGE const uint8_t " + sound.name + "_codes[" +
                        std::to_string(length ? length : 1) + "] = {";
    append_rows(array, length, {16, 0, false, true}, [&](std::size_t i) { return codes[i]; });
    array += length ? "\n};\n" : "\n    0x80, /* no codes: one of silence, for C */\n};\n";
    std::fputs(array.c_str(), files.source.file);
    return true;
}

// The header's guard: the prefix as it is, so that two banks whose
// prefixes differ in case only can be included together.
std::string guard_of(const std::string& prefix)
{
    return prefix + "_BANK_H";
}

// The names the sounds' files give: the file name alone, or with -d the
// folders below the deepest folder all the inputs share, and the file name.
std::vector<std::string> sound_names(const bank_options& options, const std::vector<std::string>& inputs)
{
    std::vector<std::vector<std::string>> parts;
    for (const std::string& file : inputs) {
        std::vector<std::string> p;
        std::string::size_type at = 0;
        if (!file.empty() && file[0] == '/')
            p.push_back("/");
        while (at <= file.size()) {
            const std::string::size_type slash = std::min(file.find('/', at), file.size());
            const std::string part = file.substr(at, slash - at);
            if (!part.empty() && part != ".")
                p.push_back(part);
            at = slash + 1;
        }
        parts.push_back(p);
    }
    // How many leading folders every input shares (never its file).
    std::size_t shared = 0;
    if (options.by_path && !parts.empty()) {
        for (bool same = true; same; shared += same) {
            for (const auto& p : parts)
                same = same && shared + 1 < p.size() && p[shared] == parts[0][shared];
        }
    }
    std::vector<std::string> names;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (!options.by_path) {
            names.push_back(sound_name(inputs[k]));
            continue;
        }
        std::string path;
        for (std::size_t i = shared; i + 1 < parts[k].size(); ++i)
            path += parts[k][i] + "_";
        names.push_back(sound_name(path + (parts[k].empty() ? "" : parts[k].back())));
    }
    return names;
}

// The names of the sounds, checked: every identifier the bank declares is
// valid, taken by nothing where the bank is included, and declared once.
// Every fault is named, so that a folder is mended in one pass.
bool name_sounds(const bank_options& options, const std::vector<std::string>& inputs,
                 std::vector<sound_record>& sounds)
{
    const std::string& p = options.prefix;
    // Each identifier, and what declares it.
    std::map<std::string, std::string> declared = {
        {p + "_index", text::own_name("the enum of the sounds")},
        {p + "_sound", text::own_name("the struct of a sound")},
        {p + "_count", text::own_name("the number of sounds")},
        {p + "_sounds", text::own_name("the table of the sounds")},
        {p + "_expand", text::own_name("the decoding table")},
        {guard_of(p), text::own_name("the header's guard")},
        {p + "_names", text::own_name("the names' string")},
        {p + "_STORAGE", text::own_name("the storage macro")},
        {p + "_READ_SOUND", text::own_name("a read of the storage")},
        {p + "_READ_BYTE", text::own_name("a read of the storage")},
        {p + "_READ_WORD", text::own_name("a read of the storage")},
        {p + "_sound_at", text::own_name("a sound's record")},
        {p + "_code", text::own_name("a code of a sound")},
        {p + "_level", text::own_name("a code's level")},
    };
    std::map<std::string, std::string> by_name;  // a sound's name, its file
    const std::vector<std::string> names = sound_names(options, inputs);
    bool ok = true;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::string& file = inputs[k];
        sound_record s;
        s.file = file;
        s.name = p + "_" + names[k];
        sounds.push_back(s);
        if (names[k].empty()) {
            print_failure(file, text::name_not_c(s.name));
            ok = false;
            continue;
        }
        auto [at, fresh] = by_name.emplace(s.name, file);
        if (!fresh) {
            print_error(text::same_name(file, at->second, s.name, !options.by_path));
            ok = false;
            continue;
        }
        for (const std::string& id : {s.name, s.name + "_codes"}) {
            if (!c_identifier(id.c_str()) || reserved_name(id)) {
                print_failure(file, text::name_not_c(id));
                ok = false;
                break;
            }
            auto [taken, unique] = declared.emplace(id, text::sound_name_of(file));
            if (!unique) {
                print_failure(file, text::name_taken(id, taken->second));
                ok = false;
                break;
            }
        }
    }
    return ok;
}

// How the bank was made, for the comments at the top of both files.
std::string made_by(const bank_options& options)
{
    const bank_options& s = options;
    std::string line = "kestrel-bank";
    if (s.coding == coder::linear)
        line += " -l";
    if (s.invert)
        line += " -i";
    line += options.fit ? " -f" : " -p " + std::to_string(s.peak_level);
    if (s.size_given)
        line += " -s " + std::to_string(s.output_size);
    if (s.rate)
        line += " -r " + std::to_string(s.rate);
    if (options.bits)
        line += " -b " + std::to_string(options.bits);
    if (options.levels)
        line += " --levels " + std::to_string(options.levels);
    if (options.by_path)
        line += " -d";
    if (options.assembly)
        line += " --asm";
    return line + " -n " + options.prefix;
}

// The bytes of one level of the decoding table.
std::uint64_t table_width(const bank_options& options)
{
    return std::strcmp(table_type(options.bits, options.levels), "uint8_t") == 0 ? 1 : 2;
}

// A sound's name string in the table: its file name without the folder.
std::string shown_name(const std::string& file)
{
    const std::string::size_type slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The flash the bank takes: the codes (one at least a sound), 256 levels,
// and for each sound a record and its name; a record is 36 bytes where
// pointers are of 4 (as the standard-output table counts), 32 on an AVR.
constexpr std::uint64_t record_bytes = 36, avr_record_bytes = 32;
void flash_use(const bank_options& options, const std::vector<sound_record>& sounds, std::uint64_t& code_bytes,
               std::uint64_t& table_bytes, std::uint64_t record = record_bytes)
{
    code_bytes = 0;
    table_bytes = 256 * table_width(options);
    for (const sound_record& s : sounds) {
        code_bytes += std::max<std::uint64_t>(s.length, 1);
        table_bytes += record + shown_name(s.file).size() + 1;
    }
}

void write_tables(std::FILE* source, const bank_options& options, const std::vector<sound_record>& sounds)
{
    const std::string& p = options.prefix;
    const char* P = p.c_str();
    // The names in one string of the bank's storage, each ended by a NUL;
    // at: where each begins.
    std::string literal;
    std::vector<std::size_t> at;
    std::size_t offset = 0;
    for (const sound_record& s : sounds) {
        const std::string name = shown_name(s.file);
        literal += (at.empty() ? "" : "\\000") + c_string(name);
        at.push_back(offset);
        offset += name.size() + 1;
    }
    std::fprintf(source, "\nstatic %s_STORAGE const char %s_names[] = \"%s\";\n", P, P, literal.c_str());
    std::fprintf(source, "\n%s_STORAGE const struct %s_sound %s_sounds[%s_count] = {\n", P, P, P, P);
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        const sound_record& s = sounds[k];
        std::fprintf(source,
                     "    {%s_names + %zu, %s_codes, %lluu, %luu, %luu, %lldu, %ld, %ld, %ld},\n",
                     P, at[k], s.name.c_str(), static_cast<unsigned long long>(s.length),
                     static_cast<unsigned long>(s.rate), static_cast<unsigned long>(s.input_rate),
                     static_cast<long long>(s.factor), static_cast<long>(s.peak),
                     static_cast<long>(s.peak_level), static_cast<long>(s.headroom));
    }
    std::fprintf(source, "};\n");
    // The decoding table of kestrel-expand -t for the coder, the peak level
    // (with -f, 32768: each sound at full scale) and the bits.
    expansion table;
    build_expansion(table, options.coding, options.fit ? 32768 : options.peak_level);
    std::string rows = "\n" + p + "_STORAGE const " + std::string(table_type(options.bits, options.levels)) + " " + p +
                       "_expand[256] = {";
    append_rows(rows, 256, {},
                [&](std::size_t c) { return table_value(table, static_cast<int>(c), options.bits, options.levels); });
    std::fputs((rows + "\n};\n").c_str(), source);
}

void write_header(std::FILE* header, const bank_options& options, const std::vector<sound_record>& sounds)
{
    const std::string& p = options.prefix;
    const char* P = p.c_str();
    const std::string guard = guard_of(p);
    std::fprintf(header, "/* A sound bank, written by\n   %s\n   Do not edit: it is made again from the WAVE files. */\n",
                 made_by(options).c_str());
    std::fprintf(header, "#ifndef %s\n#define %s\n\n#include <stdint.h>\n\n", guard.c_str(), guard.c_str());
    std::fprintf(header,
                 "/* Where the bank's arrays go: program memory on an AVR, read through\n"
                 "   <avr/pgmspace.h>, and plain read-only data elsewhere.  To put them\n"
                 "   elsewhere (a section attribute, __flash, ...), define %s_STORAGE\n"
                 "   and %s_READ_BYTE, %s_READ_WORD and %s_READ_SOUND before this header. */\n"
                 "#ifndef %s_STORAGE\n#if defined(__AVR__)\n#include <avr/pgmspace.h>\n"
                 "#define %s_STORAGE PROGMEM\n#define %s_READ_BYTE(p) pgm_read_byte(p)\n"
                 "#define %s_READ_WORD(p) pgm_read_word(p)\n#define %s_READ_SOUND(to, from) memcpy_P((to), (from), sizeof *(to))\n"
                 "#else\n#define %s_STORAGE\n#define %s_READ_BYTE(p) (*(const uint8_t*)(p))\n"
                 "#define %s_READ_WORD(p) (*(const uint16_t*)(p))\n#define %s_READ_SOUND(to, from) (*(to) = *(from))\n"
                 "#endif\n#endif\n\n",
                 P, P, P, P, P, P, P, P, P, P, P, P, P);
    // What an AVR cannot hold is refused where the bank is compiled for one.
    std::uint64_t code_bytes, table_bytes;
    flash_use(options, sounds, code_bytes, table_bytes, avr_record_bytes);
    const std::uint64_t flash = code_bytes + table_bytes;
    for (const sound_record& s : sounds) {
        if (s.length > 32767)
            std::fprintf(header,
                         "#if defined(__AVR__)\n#error \"%s holds %llu codes: an AVR array holds 32767 bytes at most; "
                         "shorten the sound or give kestrel-bank -r a lower rate\"\n#endif\n",
                         s.name.c_str(), static_cast<unsigned long long>(s.length));
    }
    if (flash > 65535)
        std::fprintf(header,
                     "#if defined(__AVR__)\n#error \"the bank takes %llu bytes of program memory: pgm_read_byte reaches "
                     "the first 64 KiB only\"\n#endif\n",
                     static_cast<unsigned long long>(flash));
    std::fputs("#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n", header);
    std::fprintf(header, "/* The sounds, in the order of the command line. */\nenum %s_index {\n", P);
    for (const sound_record& s : sounds)
        std::fprintf(header, "    %s,\n", s.name.c_str());
    std::fprintf(header, "    %s_count\n};\n\n", P);
    std::fprintf(header,
                 "struct %s_sound {\n"
                 "    const char* name;        /* the file's name, in the bank's storage */\n"
                 "    const uint8_t* codes;    /* Kestrel codes, in flash */\n"
                 "    uint32_t length;         /* how many */\n"
                 "    uint32_t rate;           /* Hz to play them at: -r, else input_rate / factor, rounded */\n"
                 "    uint32_t input_rate;     /* Hz of the WAVE file */\n"
                 "    uint32_t factor;         /* frames averaged into one code */\n"
                 "    int32_t peak;            /* the largest sample magnitude, 16-bit scale */\n"
                 "    int32_t peak_level;      /* the full scale the codes were made for */\n"
                 "    int32_t headroom;        /* unused headroom, percent of the peak level */\n"
                 "};\n\n",
                 P);
    std::fprintf(header, "extern %s_STORAGE const struct %s_sound %s_sounds[%s_count];\n\n", P, P, P, P);
    for (const sound_record& s : sounds)
        std::fprintf(header, "extern %s_STORAGE const uint8_t %s_codes[%llu];\n", P, s.name.c_str(),
                     static_cast<unsigned long long>(s.length ? s.length : 1));
    const char* type = table_type(options.bits, options.levels);
    const bool words = std::strcmp(type, "uint8_t") != 0;
    std::fprintf(header,
                 "\n/* The level of each code: %s[code], for the DAC or PWM%s. */\n"
                 "extern %s_STORAGE const %s %s_expand[256];\n\n",
                 (p + "_expand").c_str(),
                 options.levels ? (" counting to " + std::to_string(options.levels)).c_str()
                 : options.bits ? (" of " + std::to_string(options.bits) + " bits").c_str()
                                : " (signed 16-bit)",
                 P,
                 type, P);
    std::fprintf(header,
                 "/* A sound's record, a code of it and a code's level, read as the target\n"
                 "   needs them: one player source serves every target. */\n"
                 "static inline void %s_sound_at(int n, struct %s_sound* s)\n{\n"
                 "    %s_READ_SOUND(s, &%s_sounds[n]);\n}\n\n"
                 "static inline uint8_t %s_code(const struct %s_sound* s, uint32_t i)\n{\n"
                 "    return %s_READ_BYTE(s->codes + i);\n}\n\n"
                 "static inline %s %s_level(uint8_t code)\n{\n    return (%s)%s_READ_%s(&%s_expand[code]);\n}\n\n"
                 "#ifdef __cplusplus\n}\n#endif\n\n#endif\n",
                 P, P, P, P, P, P, P, type, P, type, P, words ? "WORD" : "BYTE", P);
}


// Whether the bank fits --flash; false after the bytes over and the
// largest sounds are named.
bool within_budget(const bank_options& options, const std::vector<sound_record>& sounds)
{
    std::uint64_t code_bytes, table_bytes;
    flash_use(options, sounds, code_bytes, table_bytes);
    if (options.flash == 0 || code_bytes + table_bytes <= options.flash)
        return true;
    std::vector<const sound_record*> largest;
    for (const sound_record& s : sounds)
        largest.push_back(&s);
    std::sort(largest.begin(), largest.end(),
              [](const sound_record* a, const sound_record* b) { return a->length > b->length; });
    std::string names;
    for (std::size_t k = 0; k < largest.size() && k < 3; ++k)
        names += (k ? ", " : "") + largest[k]->file + " (" + std::to_string(largest[k]->length) + ")";
    print_failure(options.output, text::over_budget(code_bytes + table_bytes, options.flash, names));
    return false;
}

// The report and the previews, into their files.
void write_extras(bank_pair& files, const bank_options& options, const std::vector<sound_record>& sounds,
                  std::vector<sound_view>& views, const expansion& played)
{
    std::size_t next = 0;
    if (!options.report.empty()) {
        std::uint64_t code_bytes, table_bytes;
        flash_use(options, sounds, code_bytes, table_bytes);
        const std::string page = report_page(options.command, options, sounds, views, played, code_bytes,
                                             table_bytes, 256 * table_width(options));
        std::fwrite(page.data(), 1, page.size(), files.extras[next++].file);
    }
    for (std::size_t k = 0; k < sounds.size() && !options.preview.empty(); ++k) {
        std::fwrite(views[k].played_wave.data(), 1, views[k].played_wave.size(), files.extras[next++].file);
        views[k].played_wave.clear();
    }
}

// The table of what each sound became, the flash it takes, and the hint
// when the other coder would serve the sounds better.
void report(const bank_options& options, const std::vector<sound_record>& sounds)
{
    std::vector<bank_row> rows;
    std::uint64_t code_bytes, table_bytes;
    flash_use(options, sounds, code_bytes, table_bytes);
    std::size_t better = 0;
    for (const sound_record& s : sounds) {
        rows.push_back({s.name, s.file, s.input_rate, s.rate, s.length, s.peak, s.headroom, s.clipped, s.snr});
        if (s.other_snr >= s.snr + 3)
            ++better;
    }
    print_bank_report(rows, code_bytes, table_bytes, options.flash);
    if (better > 0)
        print_bank_hint(options.coding == coder::linear ? coder::u255law : coder::linear, better, sounds.size(),
                        options.bits, options.levels);
}

}  // namespace

std::string sibling_name(const std::string& source, const std::string& extension)
{
    if (source.size() > 2 && source.compare(source.size() - 2, 2, ".c") == 0)
        return source.substr(0, source.size() - 2) + extension;
    return source + extension;
}

std::string header_name(const std::string& source)
{
    return sibling_name(source, ".h");
}

std::string sound_name(const std::string& file)
{
    std::string base = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
    const std::string::size_type dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    // Letters and digits as they are, each run of anything else one _, none
    // at either end: the name follows the prefix and its _, and holds no __.
    std::string name;
    for (char c : base) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    if (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

std::string prefix_of(const std::string& output)
{
    const std::string name = sound_name(output);
    return !name.empty() && name[0] >= '0' && name[0] <= '9' ? "_" + name : name;
}

int write_bank(const bank_options& options, const std::vector<std::string>& inputs)
{
    std::vector<sound_record> sounds;
    if (!name_sounds(options, inputs, sounds))
        return exit_failed;
    std::unique_ptr<sound_buffers> buffers(new sound_buffers);
    prepare_playback(*buffers, options);
    bank_pair files;
    const std::string header_path = header_name(options.output);
    const std::string assembly_path = options.assembly ? sibling_name(options.output, ".S") : "";
    const std::string codes_path = options.assembly ? sibling_name(options.output, ".bin") : "";
    // The report, then a preview for each sound, go in place with the bank.
    std::vector<std::string> extras;
    if (!options.report.empty())
        extras.push_back(options.report);
    if (!options.preview.empty())
        for (const sound_record& s : sounds)
            extras.push_back(options.preview + "/" + s.name + ".wav");
    if ((!options.preview.empty() && !make_extras_folder(files, options.preview)) ||
        !open_bank_files(files, options.output, header_path, inputs, assembly_path, codes_path, extras)) {
        drop_bank_files(files);
        return exit_failed;
    }
    if (files.with_assembly)
        std::fprintf(files.assembly.file,
                     "/* The codes of a sound bank, written by\n   %s\n   Do not edit: it is made again from the "
                     "WAVE files. */\n"
                     "/* In program memory on an AVR, in read-only data elsewhere. */\n"
                     "#if defined(__AVR__)\n#define KESTREL_CODES_SECTION(name) .section .progmem.data.name, \"a\"\n"
                     "#else\n#define KESTREL_CODES_SECTION(name) .section .rodata.name, \"a\"\n#endif\n",
                     made_by(options).c_str());
    const char* base = std::strrchr(header_path.c_str(), '/');
    std::fprintf(files.source.file, "/* A sound bank, written by\n   %s\n   Do not edit: it is made again from the WAVE files. */\n#include \"%s\"\n",
                 made_by(options).c_str(), base ? base + 1 : header_path.c_str());
    // Every input that fails is named, not only the first.
    bool converted = true;
    std::uint64_t offset = 0;
    std::vector<sound_view> views(sounds.size());
    for (std::size_t k = 0; k < sounds.size(); ++k)
        converted = convert_sound(sounds[k], options, *buffers, files, offset, views[k]) && converted;
    if (files.with_assembly)
        std::fputs("\n#if defined(__ELF__)\n    .section .note.GNU-stack, \"\", %progbits\n#endif\n",
                   files.assembly.file);
    if (!converted || !within_budget(options, sounds)) {
        drop_bank_files(files);
        return exit_failed;
    }
    write_tables(files.source.file, options, sounds);
    write_header(files.header.file, options, sounds);
    write_extras(files, options, sounds, views, buffers->played);
    if (!commit_bank_files(files))
        return exit_failed;
    if (!options.quiet)
        report(options, sounds);
    return exit_ok;
}
