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

#include "bank_sound.h"
#include "c_source.h"
#include "expansion.h"
#include "files.h"
#include "messages.h"
#include "options.h"

namespace {

// A file being written under a temporary name, renamed into place only
// when all of it is there.
struct pending_file {
    std::string path;   // the name it gets
    std::string temp;   // the name it has while written
    std::FILE* file = nullptr;
};

bool open_pending(pending_file& p, const std::string& path)
{
    p.path = path;
    p.temp = path + ".XXXXXX";
    std::vector<char> name(p.temp.begin(), p.temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        print_failure(path, text::system_error(errno));
        return false;
    }
    p.temp = name.data();
    // mkstemp makes the file for its owner alone; it gets the mode any new
    // file would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    p.file = fdopen(fd, "w");
    return p.file != nullptr;
}

// The file a bank file named path is to be: path itself, or the file a
// symbolic link there leads to (the link stays).  Refused, empty after the
// reason is reported, when that file exists and is no regular file (a
// FIFO or a device would be replaced by a file) or is one of the inputs.
std::string bank_target(const std::string& path, const std::vector<std::string>& inputs)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return path;  // a new file
    if (!S_ISREG(st.st_mode)) {
        print_failure(path, text::not_regular_bank());
        return "";
    }
    input_files named;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        note_input(named, inputs[i].c_str(), static_cast<int>(i) + 1);
    const struct stat no_input = {};
    const output_check c = check_output(no_input, path.c_str(), named, 0, false);
    if (c.refusal == output_refusal::later_input) {
        print_failure(path, text::same_as_input(inputs[c.input_at - 1]));
        return "";
    }
    struct stat link;
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        print_failure(path, text::no_bank(text::system_error(errno)));
        return "";
    }
    return real.get();
}

// Closes and removes a file that is not to be kept.
void drop_pending(pending_file& p)
{
    if (p.file)
        std::fclose(p.file);
    p.file = nullptr;
    if (!p.temp.empty())
        std::remove(p.temp.c_str());
}

bool finish_pending(pending_file& p)
{
    bool ok = std::fflush(p.file) == 0 && !std::ferror(p.file);
    const int error = errno;
    ok = std::fclose(p.file) == 0 && ok;
    p.file = nullptr;
    if (!ok) {
        print_failure(p.path, text::system_error(error ? error : EIO));
        return false;
    }
    return true;
}

// Makes one sound and writes its array; false after the reason is
// reported.
bool convert_sound(sound_record& sound, const bank_options& options, sound_buffers& b, std::FILE* source)
{
    // The codes of one sound at a time are held, in memory.
    std::vector<unsigned char> codes;
    if (!make_sound(sound, codes, options, b))
        return false;
    const std::size_t length = codes.size();
    std::string array = "\n/* " + sound.file + ": " + std::to_string(length) + " codes */\nconst uint8_t " +
                        sound.name + "_codes[" + std::to_string(length ? length : 1) + "] = {";
    append_rows(array, length, {16, 0, false, true}, [&](std::size_t i) { return codes[i]; });
    array += length ? "\n};\n" : "\n    0x80, /* no codes: one of silence, for C */\n};\n";
    std::fputs(array.c_str(), source);
    return true;
}

// The names of the sounds, checked: valid, not taken, none twice.
bool name_sounds(const bank_options& options, const std::vector<std::string>& inputs,
                 std::vector<sound_record>& sounds)
{
    std::map<std::string, std::string> seen;
    for (const std::string& file : inputs) {
        sound_record s;
        s.file = file;
        s.name = options.prefix + "_" + sound_name(file);
        for (const std::string& id : {s.name, s.name + "_codes"})
            if (!c_identifier(id.c_str()) || reserved_name(id)) {
                print_failure(file, text::name_not_c(id));
                return false;
            }
        auto [at, fresh] = seen.emplace(s.name, file);
        if (!fresh) {
            print_error(text::same_name(file, at->second, s.name));
            return false;
        }
        sounds.push_back(s);
    }
    return true;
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
    return line + " -n " + options.prefix;
}

// A sound's name string in the table: its file name without the folder.
std::string shown_name(const std::string& file)
{
    const std::string::size_type slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

void write_tables(std::FILE* source, const bank_options& options, const std::vector<sound_record>& sounds)
{
    const std::string& p = options.prefix;
    std::fprintf(source, "\nconst struct %s_sound %s_sounds[%s_count] = {\n", p.c_str(), p.c_str(), p.c_str());
    for (const sound_record& s : sounds) {
        std::string quoted;
        for (char c : shown_name(s.file))
            quoted += c == '"' || c == '\\' ? std::string("\\") + c
                      : static_cast<unsigned char>(c) < 0x20 ? std::string("?") : std::string(1, c);
        std::fprintf(source,
                     "    {\"%s\", %s_codes, %lluu, %luu, %luu, %lldu, %ld, %ld, %ld},\n",
                     quoted.c_str(), s.name.c_str(), static_cast<unsigned long long>(s.length),
                     static_cast<unsigned long>(s.rate), static_cast<unsigned long>(s.input_rate),
                     static_cast<long long>(s.factor), static_cast<long>(s.peak),
                     static_cast<long>(s.peak_level), static_cast<long>(s.headroom));
    }
    std::fprintf(source, "};\n");
    // The decoding table of kestrel-expand -t for the coder, the peak level
    // (with -f, 32768: each sound at full scale) and the bits.
    expansion table;
    build_expansion(table, options.coding, options.fit ? 32768 : options.peak_level);
    std::string rows = "\nconst " + std::string(table_type(options.bits)) + " " + p + "_expand[256] = {";
    append_rows(rows, 256, {}, [&](std::size_t c) { return table_value(table, static_cast<int>(c), options.bits); });
    std::fputs((rows + "\n};\n").c_str(), source);
}

void write_header(std::FILE* header, const bank_options& options, const std::vector<sound_record>& sounds)
{
    const std::string& p = options.prefix;
    std::string guard;
    for (char c : p)
        guard += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    guard += "_BANK_H";
    std::fprintf(header, "/* A sound bank, written by\n   %s\n   Do not edit: it is made again from the WAVE files. */\n",
                 made_by(options).c_str());
    std::fprintf(header, "#ifndef %s\n#define %s\n\n#include <stdint.h>\n\n", guard.c_str(), guard.c_str());
    std::fprintf(header, "/* The sounds, in the order of the command line. */\nenum %s_index {\n", p.c_str());
    for (const sound_record& s : sounds)
        std::fprintf(header, "    %s,\n", s.name.c_str());
    std::fprintf(header, "    %s_count\n};\n\n", p.c_str());
    std::fprintf(header,
                 "struct %s_sound {\n"
                 "    const char* name;        /* the file's name */\n"
                 "    const uint8_t* codes;    /* Kestrel codes, in flash */\n"
                 "    uint32_t length;         /* how many */\n"
                 "    uint32_t rate;           /* Hz to play them at: -r, else input_rate / factor, rounded */\n"
                 "    uint32_t input_rate;     /* Hz of the WAVE file */\n"
                 "    uint32_t factor;         /* frames averaged into one code */\n"
                 "    int32_t peak;            /* the largest sample magnitude, 16-bit scale */\n"
                 "    int32_t peak_level;      /* the full scale the codes were made for */\n"
                 "    int32_t headroom;        /* unused headroom, percent of the peak level */\n"
                 "};\n\n",
                 p.c_str());
    std::fprintf(header, "extern const struct %s_sound %s_sounds[%s_count];\n\n", p.c_str(), p.c_str(), p.c_str());
    for (const sound_record& s : sounds)
        std::fprintf(header, "extern const uint8_t %s_codes[%llu];\n", s.name.c_str(),
                     static_cast<unsigned long long>(s.length ? s.length : 1));
    std::fprintf(header,
                 "\n/* The level of each code: %s[code], for the DAC or PWM%s. */\n"
                 "extern const %s %s_expand[256];\n\n#endif\n",
                 (p + "_expand").c_str(),
                 options.bits ? (" of " + std::to_string(options.bits) + " bits").c_str() : " (signed 16-bit)",
                 table_type(options.bits), p.c_str());
}

// The table of what each sound became, the flash it takes, and the hint
// when the other coder would serve the sounds better.  The tables are
// counted as a 32-bit chip lays them out: a sound's record is 36 bytes and
// its name string.
void report(const bank_options& options, const std::vector<sound_record>& sounds)
{
    std::vector<bank_row> rows;
    std::uint64_t code_bytes = 0, table_bytes = 256 * (options.bits >= 1 && options.bits <= 8 ? 1 : 2);
    std::size_t better = 0;
    for (const sound_record& s : sounds) {
        rows.push_back({s.name, s.file, s.input_rate, s.rate, s.length, s.peak, s.headroom, s.clipped, s.snr});
        code_bytes += std::max<std::uint64_t>(s.length, 1);
        table_bytes += 36 + shown_name(s.file).size() + 1;
        if (s.other_snr >= s.snr + 3)
            ++better;
    }
    print_bank_report(rows, code_bytes, table_bytes);
    if (better > 0)
        print_bank_hint(options.coding == coder::linear ? coder::u255law : coder::linear, better, sounds.size(),
                        options.bits);
}

}  // namespace

std::string header_name(const std::string& source)
{
    if (source.size() > 2 && source.compare(source.size() - 2, 2, ".c") == 0)
        return source.substr(0, source.size() - 2) + ".h";
    return source + ".h";
}

std::string sound_name(const std::string& file)
{
    std::string base = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
    const std::string::size_type dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    std::string name;
    for (char c : base)
        name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        name = "_" + name;
    return name;
}

int write_bank(const bank_options& options, const std::vector<std::string>& inputs)
{
    std::vector<sound_record> sounds;
    if (!name_sounds(options, inputs, sounds))
        return exit_failed;
    std::unique_ptr<sound_buffers> buffers(new sound_buffers);
    prepare_playback(*buffers, options);
    pending_file source, header;
    const std::string header_path = header_name(options.output);
    const std::string source_target = bank_target(options.output, inputs);
    const std::string header_target = source_target.empty() ? "" : bank_target(header_path, inputs);
    if (header_target.empty())
        return exit_failed;
    if (!open_pending(source, source_target) || !open_pending(header, header_target)) {
        drop_pending(source);
        drop_pending(header);
        return exit_failed;
    }
    const char* base = std::strrchr(header_path.c_str(), '/');
    std::fprintf(source.file, "/* A sound bank, written by\n   %s\n   Do not edit: it is made again from the WAVE files. */\n#include \"%s\"\n",
                 made_by(options).c_str(), base ? base + 1 : header_path.c_str());
    for (sound_record& s : sounds)
        if (!convert_sound(s, options, *buffers, source.file)) {
            drop_pending(source);
            drop_pending(header);
            return exit_failed;
        }
    write_tables(source.file, options, sounds);
    write_header(header.file, options, sounds);
    if (!finish_pending(source) || !finish_pending(header)) {
        drop_pending(source);
        drop_pending(header);
        return exit_failed;
    }
    if (std::rename(header.temp.c_str(), header.path.c_str()) != 0 ||
        std::rename(source.temp.c_str(), source.path.c_str()) != 0) {
        print_failure(options.output, text::system_error(errno));
        drop_pending(source);
        drop_pending(header);
        return exit_failed;
    }
    if (!options.quiet)
        report(options, sounds);
    return exit_ok;
}
