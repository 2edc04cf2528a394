// libFuzzer target: a whole sound bank of one sound, its WAVE bytes, its
// options and its file's name chosen by the fuzzer.  The bank written
// must be valid C whatever the name: a small lexer checks that every
// comment and string holds printable ASCII only and ends, that no string
// escape is unknown, that no trigraph forms anywhere, and that no
// identifier outside the preprocessor's lines is reserved (but GCC's
// __asm__); without -r, and
// for PCM and a byte law, the sound's array must be the conversion's codes.
//
// A run that fails must leave the folder as it was: the old bank, report
// and previews whole, no temporary file, no folder made; one that succeeds
// leaves the bank's files and nothing else of its own.
//
// Byte 0 holds flags (1 linear, 2 invert, 4 fit, 8 -s, 16 -r) and, in its
// top three bits, the processor level among the machine's; byte 1 the
// bits of -b (modulo 17), with its bit 6 and byte 0's bit 0 the coder
// (mu-law, linear, pcm8s2, -c auto), and with its top bit set the bank writes its
// report and previews too, bytes 2-5 the peak level and 6-9 the value of -s
// or -r, little-endian; byte 10 the name's length (modulo 64), with its
// bit 6 --asm and bit 7 -d.  Byte 11 holds more flags: 1 --levels
// (1 + bytes 12-13 modulo 65535) in place of -b, 2 --flash (1 + bytes
// 14-15), 4 a second input of the same file name in a folder, 8 a bank
// there before (its files, report and preview), 16 a reader that fails
// with EIO after bytes 16-17, 32 a rename that fails (the source's name
// made a folder while the input is read), 64 the coder ima4 (its search
// as bytes 16-17's top bits say, 0 to 3).  Then the name's bytes, then
// the WAVE file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bank/bank.h"
#include "bank/names.h"
#include "core/byte_order.h"
#include "fuzz_streams.h"
#include "fuzz_walk.h"
#include "core/options.h"
#include "wave/walk.h"

namespace {

constexpr std::size_t settings_bytes = 18;
std::string folder;

// What the reader hook does in this run.
struct reader_shape {
    bool fails = false;
    std::size_t fails_at = 0;
    bool breaks_rename = false;  // once: the source's name made a folder
    bool broke = false;
} shape;

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool printable(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

bool identifier_char(char c)
{
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The checks of the lexer; aborts on the first fault.
void check_c(const std::string& s)
{
    if (s.find("??") != std::string::npos)
        std::abort();  // a trigraph, in any standard that has them
    std::size_t i = 0;
    bool line_start = true, preprocessor = false;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            line_start = true;
            preprocessor = false;
            ++i;
            continue;
        }
        if (line_start && c == '#')
            preprocessor = true;
        line_start = line_start && (c == ' ');
        if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            if (end == std::string::npos)
                std::abort();  // a comment that does not end
            for (std::size_t k = i + 2; k < end; ++k)
                if (!printable(static_cast<unsigned char>(s[k])) && s[k] != '\n')
                    std::abort();
            if (s.substr(i + 2, end - i - 2).find("/*") != std::string::npos)
                std::abort();  // "/*" within a comment
            i = end + 2;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= s.size() || s[i] == '\n')
                    std::abort();  // a string that does not end on its line
                const unsigned char d = static_cast<unsigned char>(s[i]);
                if (!printable(d))
                    std::abort();
                if (d == '"')
                    break;
                if (d == '\\') {
                    const char e = s[++i];
                    if (e >= '0' && e <= '7') {
                        if (i + 2 >= s.size() || s[i + 1] < '0' || s[i + 1] > '7' || s[i + 2] < '0' || s[i + 2] > '7')
                            std::abort();  // the bank writes three digits always
                        i += 2;
                    } else if (!std::strchr("\"\\?ntr", e)) {
                        std::abort();
                    }
                }
            }
            ++i;
        } else if (c == '\'') {
            // A character constant: one printable character, or an escape
            // the bank writes (\' \\ or three octal digits).
            std::size_t length = 1;
            if (i + 2 >= s.size())
                std::abort();
            if (s[i + 1] == '\\') {
                const char e = s[i + 2];
                if (e == '\'' || e == '\\')
                    length = 2;
                else if (i + 4 < s.size() && e >= '0' && e <= '3' && s[i + 3] >= '0' && s[i + 3] <= '7' &&
                         s[i + 4] >= '0' && s[i + 4] <= '7')
                    length = 4;
                else
                    std::abort();
            } else if (!printable(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '\'') {
                std::abort();
            }
            if (i + 1 + length >= s.size() || s[i + 1 + length] != '\'')
                std::abort();  // a constant that does not end
            i += length + 2;
        } else if (identifier_char(c) && !(c >= '0' && c <= '9')) {
            const std::size_t start = i;
            while (i < s.size() && identifier_char(s[i]))
                ++i;
            const std::string id = s.substr(start, i - start);
            // GCC's keyword for the assembler is no name of the bank's: it
            // writes the far addresses of the codes on an AVR with ELPM,
            // within #if, as __attribute__ stands on the directives' lines.
            if (!preprocessor && id != "__asm__" &&
                (id.find("__") != std::string::npos || (id[0] == '_' && id.size() > 1 && id[1] >= 'A' && id[1] <= 'Z')))
                std::abort();
        } else if (c >= '0' && c <= '9') {
            while (i < s.size() && identifier_char(s[i]))
                ++i;
        } else {
            if (!printable(static_cast<unsigned char>(c)))
                std::abort();
            ++i;
        }
    }
}

// The values between "NAME[...] = {" and "};".
std::string array_bytes(const std::string& source, const std::string& name)
{
    std::string bytes;
    std::size_t at = source.find(name);
    if (at == std::string::npos)
        return bytes;
    at = source.find("= {", at) + 3;
    const std::size_t end = source.find("};", at);
    while (at < end) {
        const std::size_t next = source.find_first_of(",}", at);
        const std::string item = source.substr(at, next - at);
        const std::size_t x = item.find("0x");
        if (x != std::string::npos && item.find("/*") == std::string::npos)
            bytes += static_cast<char>(std::strtol(item.c_str() + x, nullptr, 16));
        at = next + 1;
    }
    return bytes;
}

// False when kestrel refuses the file (floating-point samples, which only
// the bank reads).
bool kestrel_codes(const std::string& path, const bank_options& o, std::int32_t peak_level, std::string& codes)
{
    static stream_buffers buffers;
    static code_table table;
    reader in;
    if (!open_reader(in, path.c_str(), buffers.input, sizeof buffers.input))
        return false;
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&bytes, &size);
    writer out;
    attach_writer(out, memory, buffers.output, sizeof buffers.output);
    fuzz_walk w{{{o.coding->law, peak_level, o.invert}, 1, o.level, false}, o.size_given ? o.output_size : 0, out, table, {}};
    walk_result result;
    fuzz_conversion(in, w, false, result);
    close_reader(in);
    close_writer(out);
    codes.assign(bytes, size);
    std::free(bytes);
    return result.result == outcome::ok;
}

// An input's bytes through a reader that fails with EIO at fails_at.
struct failing_source {
    std::string bytes;
    std::size_t at, fails_at;
};

ssize_t failing_read(void* cookie, char* buf, std::size_t n)
{
    auto& s = *static_cast<failing_source*>(cookie);
    if (s.at >= s.fails_at) {
        errno = EIO;
        return -1;
    }
    n = std::min({n, s.bytes.size() - std::min(s.at, s.bytes.size()), s.fails_at - s.at});
    std::memcpy(buf, s.bytes.data() + s.at, n);
    s.at += n;
    return static_cast<ssize_t>(n);
}

int failing_close(void* cookie)
{
    delete static_cast<failing_source*>(cookie);
    return 0;
}

std::FILE* reader_for(const char* name)
{
    if (shape.breaks_rename && !shape.broke) {
        shape.broke = true;
        std::filesystem::remove(folder + "/bank.c");
        std::filesystem::create_directories(folder + "/bank.c/full");
    }
    if (!shape.fails)
        return nullptr;
    auto* source = new failing_source{read_file(name), 0, shape.fails_at};
    std::FILE* f = fopencookie(source, "rb", {failing_read, nullptr, nullptr, failing_close});
    if (!f) {
        delete source;
        return nullptr;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// Every file and folder under the folder, and what each file holds.
std::map<std::string, std::string> snapshot()
{
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = e.path().string().substr(folder.size() + 1);
        all[name] = e.is_directory() ? std::string("<folder>") : read_file(e.path().string());
    }
    return all;
}

void put_file(const std::string& path, const char* data, std::size_t size)
{
    std::ofstream f(path, std::ios::binary);
    f.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/dev/shm/fuzz-bank-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    folder = pattern;
    fuzz_reader_for = reader_for;
    return quiet_standard_output();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < settings_bytes)
        return 0;
    bank_options o;
    // Bit 0 of byte 0 and bit 6 of byte 1: mu-law, linear, the
    // noise-shaped rounding coder, or each sound's best.
    static const char* const coders[] = {"mulaw", "linear", "pcm8s2", "mulaw"};
    const int coder = (data[0] & 1) | ((data[1] >> 5) & 2);
    o.coding = find_codec(coders[coder]);
    o.choose = coder == 3;
    o.invert = data[0] & 2;
    o.fit = data[0] & 4;
    const std::uint8_t more = data[11];
    if (more & 64) {
        o.coding = find_codec("ima4");
        o.choose = false;
        o.search = data[17] >> 6;
    }
    if (more & 1)
        o.out.levels = 1 + load_le16(data + 12) % 65535;
    else
        o.out.bits = data[1] % 17;
    if (more & 2)
        o.flash = 1 + std::uint64_t{load_le16(data + 14)};
    o.peak_level = peak_level_of(static_cast<std::int32_t>(load_le32(data + 2)));
    const std::uint32_t value = load_le32(data + 6);
    if (data[0] & 16)
        o.rate = 1 + value % 192000;
    else if (data[0] & 8) {
        o.size_given = true;
        o.output_size = static_cast<std::int32_t>(value);
    }
    o.level = machine_levels()[(data[0] >> 5) % machine_levels().size()];
    o.quiet = true;
    o.prefix = "bank";
    // Byte 10's top bits: the assembler form, names by folders.
    o.assembly = data[10] & 0x40;
    o.by_path = data[10] & 0x80;
    o.output = folder + "/bank.c";
    const bool report = data[1] & 0x80;
    if (report) {
        o.report = folder + "/report.html";
        o.preview = folder + "/preview";
        o.command = {"kestrel-bank", "-o", o.output};
    }
    const std::size_t name_size = std::min<std::size_t>(data[10] % 64, size - settings_bytes);
    std::string name(reinterpret_cast<const char*>(data + settings_bytes), name_size);
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    if (name.empty() || name == "." || name == ".." || name == "bank.c" || name == "bank.h" || name == "bank.S" ||
        name == "bank.bin" || name == "report.html" || name == "preview" || name == "sub")
        name = "x";
    const char* wave = reinterpret_cast<const char*>(data + settings_bytes + name_size);
    const std::size_t wave_size = size - settings_bytes - name_size;
    std::vector<std::string> inputs = {folder + "/" + name};
    put_file(inputs[0], wave, wave_size);
    if (more & 4) {
        std::filesystem::create_directory(folder + "/sub");
        inputs.push_back(folder + "/sub/" + name);
        put_file(inputs[1], wave, wave_size);
    }
    const std::string preview = o.preview + "/bank_" + sound_name(name) + ".wav";
    if (more & 8) {
        for (const char* file : {"bank.c", "bank.h", "bank.S", "bank.bin"})
            put_file(folder + "/" + file, file, std::strlen(file));
        if (report) {
            put_file(o.report, "old report", 10);
            std::filesystem::create_directory(o.preview);
            put_file(preview, "old preview", 11);
        }
    }
    std::map<std::string, std::string> before = snapshot();
    shape = {};
    shape.fails = more & 16;
    shape.fails_at = load_le16(data + 16);
    shape.breaks_rename = more & 32;

    if (write_bank(o, inputs) != exit_ok) {
        // Nothing of the run's is left, and nothing that was there is touched.
        if (shape.broke) {
            before.erase("bank.c");
            before["bank.c"] = before["bank.c/full"] = "<folder>";
        }
        if (snapshot() != before)
            std::abort();
    } else {
        if (shape.broke)
            std::abort();  // a rename over a folder that is not empty
        // What the run made: the bank, the report, the previews.
        std::set<std::string> made = {"bank.c", "bank.h"};
        if (o.assembly)
            made.insert({"bank.S", "bank.bin"});
        for (const auto& [file, bytes] : snapshot()) {
            (void)bytes;
            const bool old = before.count(file) && !made.count(file) && file != "report.html" &&
                             file.compare(0, 8, "preview/") != 0;
            if (!old && !made.count(file) && !(report && (file == "report.html" || file == "preview" ||
                                                          file.compare(0, 8, "preview/") == 0)))
                std::abort();  // a temporary file left, or a file of no one's
        }
        const std::string source = read_file(o.output), header = read_file(folder + "/bank.h");
        check_c(source);
        check_c(header);
        // Without -r or -f, for a file kestrel reads, the array is kestrel's;
        // the assembler form's codes are in its binary file, whole.
        std::string expected;
        const bool plain = !o.rate && !o.fit && o.coding->law && !o.choose && !shape.fails;
        if (o.assembly) {
            check_c(read_file(folder + "/bank.S"));
            if (plain && inputs.size() == 1 && kestrel_codes(inputs[0], o, o.peak_level, expected) &&
                !expected.empty() && read_file(folder + "/bank.bin") != expected)
                std::abort();
        } else if (plain && source.find("/* no codes") == std::string::npos) {
            const std::string codes_name = source.substr(source.find("const uint8_t bank_") + 14);
            const std::string array = codes_name.substr(0, codes_name.find('['));
            if (kestrel_codes(inputs[0], o, o.peak_level, expected) && array_bytes(source, array + "[") != expected)
                std::abort();
        }
        // The page holds a section a sound, no script, and the names only as text.
        if (report) {
            const std::string page = read_file(o.report);
            std::size_t sections = 0;
            for (std::size_t at = page.find("<section"); at != std::string::npos; at = page.find("<section", at + 1))
                ++sections;
            if (sections != inputs.size() || page.find("<script") != std::string::npos ||
                page.find("</html>\n") + 8 != page.size())
                std::abort();
        }
    }
    for (const auto& e : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(e.path());
    return 0;
}
