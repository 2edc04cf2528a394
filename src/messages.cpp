// Every text of the three programs: the console record, the reasons for
// failures, warnings, usage texts and errors.
#include "messages.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// The program the lines of standard error name.
const char* program = "kestrel";

// Prints a line of the console record.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...)
{
    // The format attribute above lets the compiler check the arguments of each call against its
    // format. Text that is not a literal has to come in through %s, since a per cent sign in it
    // would otherwise be read as a conversion.
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

// A file name as a shell word, quoted only where it needs it.
std::string shell_word(const std::string& name)
{
    // An empty name has to be quoted: written bare it would be no word at all, and the command
    // would lose an argument.
    bool plain = !name.empty() && name[0] != '-';
    // Only listed ASCII characters count as plain, so a blank, a star, a dollar sign or a byte of
    // a UTF-8 sequence leads to the quoted form.
    for (char c : name)
        plain = plain && (std::strchr("_./+,:=@%-", c) || (c >= '0' && c <= '9') ||
                          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (plain)
        return name;
    // Between single quotes the shell takes everything literally except the quote itself. Each
    // quote therefore closes the string, adds an escaped quote and opens it again: it's.wav
    // becomes 'it'\''s.wav'.
    std::string quoted = "'";
    for (char c : name)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The name a fixed copy of input gets: its extension replaced by -16.wav.
std::string fixed_name(const std::string& input)
{
    const std::string::size_type slash = input.rfind('/');
    const std::string::size_type dot = input.rfind('.');
    // A dot in a folder's name is no extension: in a.b/c the last dot is at 1 and the slash at 3,
    // so the result is a.b/c-16.wav. A dot right after the slash begins a hidden name and is kept
    // too: d/.wav gives d/.wav-16.wav. The usual case d/song.wav gives d/song-16.wav.
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (has_extension ? input.substr(0, dot) : input) + "-16.wav";
}

// The command that rewrites input as 16-bit PCM, mixed to two channels
// when it has more.
std::string sox_command(const std::string& input, bool mix)
{
    // sox applies format options to the file named after them, so -b 16 and -c 2 must stand
    // between the two names to describe the output. For song.wav with mix set this gives: sox
    // song.wav -b 16 -c 2 song-16.wav.
    return "sox " + shell_word(input) + " -b 16 " + (mix ? "-c 2 " : "") +
           shell_word(fixed_name(input));
}

// A value from the environment on one line: control bytes as \n, \t or
// \xHH, so that a failure stays one line.
std::string one_line(const std::string& text)
{
    // The loop reads unsigned char so that bytes from 0x80 up are not negative and do not pass the
    // test for less than 0x20. They are copied as they are, which keeps UTF-8 text readable.
    std::string s;
    for (unsigned char c : text) {
        if (c == '\n') {
            s += "\\n";
        } else if (c == '\t') {
            s += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // The escape takes four characters and a terminator, so eight bytes are enough: the
            // byte 0x1B becomes \x1B.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

// Four bytes of a header as text: printable ones as they are, others in hex.
std::string shown(const unsigned char* p)
{
    std::string s;
    // Exactly four bytes are read, and no terminator is needed. The double quote and the backslash
    // go to hex as well, because not_riff and not_wave put the result between double quotes and
    // the escapes begin with a backslash. The bytes 00 41 22 42 are shown as \x00A\x22B.
    for (int i = 0; i < 4; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
            s += static_cast<char>(p[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", p[i]);
            s += hex;
        }
    }
    return s;
}

// The command that rewrites input as 16-bit PCM with ffmpeg, mixed to two
// channels when it has more: for what sox does not read.
std::string ffmpeg_command(const std::string& input, bool mix)
{
    // ffmpeg applies options to the next file named, so -ac 2 and the codec come after the input
    // and before the output name. pcm_s16le is signed 16-bit little-endian PCM, the same result as
    // that of sox_command.
    return "ffmpeg -i " + shell_word(input) + (mix ? " -ac 2" : "") + " -c:a pcm_s16le " +
           shell_word(fixed_name(input));
}

// The coded formats that sox reads, by their tag.
const char* coded_format(int tag)
{
    // A null result is an expected answer, not an error: not_pcm then shows the tag as a number. A
    // tag added here also gets the sox command as its advice, so it must be a format that sox
    // reads.
    switch (tag) {
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "G.711 mu-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    default: return nullptr;
    }
}

}  // namespace

// Only the pointer is kept, so the text must outlive every later message; a string literal or an
// element of argv does. Until the first call the lines name kestrel.
void set_program_name(const char* name)
{
    program = name;
}

void print_banner()
{
    // The version is joined to the text by the compiler, so KESTREL_VERSION has to be a string
    // literal. It becomes part of a format string, where a per cent sign would start a conversion.
    say("KESTREL Version " KESTREL_VERSION "\n"
                "Copyright (c) 2026 the Kestrel developers\n"
                "\n");
}

void print_notice()
{
    say("Please send comments and bug reports to\n"
                "kestrel-bugs@example.org\n"
                "\n");
}

// The parameter hides the file's own variable of the same name, so the usage line shows the name
// the caller passes, not the one given to set_program_name.
void print_usage(const char* program)
{
    say("Usage: %s [options] filename.wav\n", program);
    // This text is a format string as well, although it has no arguments: a per cent sign added to
    // it must be doubled.
    say("Where options include:\n"
                "       -i          : Invert waveform\n"
                "       -l          : Linear output format instead of mu-law\n"
                "       -o outfile  : Output file name (default is filename.bin)\n"
                "       -p n        : Peak level (default is 32768)\n"
                "       -s m        : Output file size in bytes\n"
                "       -v          : Set verbose mode\n");
}

void print_unknown_option(const char* arg)
{
    say("Unknown option: %s\n", arg);
}

// Several lines continue the one before: they begin with blanks, or end
// without a newline.
void print_opening_input(const char* name)
{
    say("\nOpening input file: %s", name);
}

// This call completes the line that print_opening_input left open and leaves its own open in turn,
// so the order of calls matters. The lines then read "Opening input file: a.wav OK." and "Opening
// output file:  a.bin", the latter ended by print_opened, print_unable_to_open or
// print_output_is_input.
void print_opening_output(const char* name)
{
    say(" OK.\nOpening output file:  %s", name);
}

void print_opened()
{
    say("  OK\n");
}

void print_unable_to_open()
{
    say("  Unable to open file\n");
}

void print_output_is_input()
{
    say("  Output file is the input file\n");
}

void print_unexpected_end()
{
    say("Unexpected end of data\n");
}

void print_not_riff()
{
    say("Not a RIFF file\n");
}

void print_unknown_riff_type()
{
    say("Unknown RIFF type\n");
}

void print_unknown_format()
{
    say("Unknown audio format\n");
}

void print_no_header()
{
    say("No header detected before data!\n");
}

void print_end_of_file()
{
    say("End of file.\n");
}

void print_chunk(const char* id, std::int32_t size)
{
    // The cast makes the argument match %ld on every platform, whichever type std::int32_t stands
    // for. The size is signed, so a negative one is printed with its minus sign.
    say("Processing chunk... %s, %ld bytes\n", id, static_cast<long>(size));
}

void print_format(int bits, int channels)
{
    say("%d bit data, Channels = %d\n", bits, channels);
}

void print_write_failed()
{
    say("Unable to write output file\n");
}

void print_report(std::int32_t peak, std::int32_t peak_level, coder coding)
{
    say("Peak audio value = %ld\n", static_cast<long>(peak));
    // headroom_percent sets the used peak against the peak level; the doubled per cent sign prints
    // one. Only linear coding adds a further line, so mu-law output is recognised in the record by
    // the absence of that line.
    say("Unused audio headroom = %2d%%\n", static_cast<int>(headroom_percent(peak, peak_level)));
    if (coding == coder::linear)
        say("Output format: Linear offset\n");
}

// The failure goes to standard error as a line of its own, apart from the console record on
// standard output. The fatal ending tells the user that inputs after this one were not tried.
void print_failure(const std::string& name, const std::string& reason, bool fatal)
{
    std::fprintf(stderr, "%s: %s: %s%s\n", program, name.c_str(), reason.c_str(),
                 fatal ? "; the run stops here and later inputs are not converted" : "");
}

void print_error(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
}

void print_warning(const std::string& text)
{
    std::fprintf(stderr, "%s: warning: %s\n", program, text.c_str());
}

// Called when memory has run out, so no std::string is built here: that could fail in the same way
// again. The text for standard error comes from storage that exists already, the program's name
// and a static array.
void print_out_of_memory(bool console)
{
    if (console) {
        std::fputs("Memory allocation error\n", stdout);
        // Flushing hands the console line over at once, so it does not depend on an orderly exit.
        std::fflush(stdout);
    }
    static const char tail[] = ": out of memory\n";
    // The tail follows only if the name was written, and sizeof tail - 1 leaves out the
    // terminating zero. The test exists to use the results of write; whichever way it goes the
    // function ends, since there is nowhere left to report a failure.
    if (write(2, program, std::strlen(program)) > 0 && write(2, tail, sizeof tail - 1) > 0)
        return;
}

std::string snr_text(double snr)
{
    // NaN and infinity are taken out first because printf would spell them as nan and inf in the
    // table. Finite ratios get one decimal: 38.26 becomes 38.3.
    if (std::isnan(snr))
        return "-";
    if (std::isinf(snr))
        return "exact";
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", snr);
    return s;
}

void print_bank_report(const std::vector<bank_row>& rows, std::uint64_t code_bytes, std::uint64_t table_bytes,
                       std::uint64_t budget)
{
    // The rate texts are built in a first pass and kept, because the column widths must be known
    // before the heading is printed. rates[i] belongs to rows[i].
    std::vector<std::string> rates;
    // The starting widths are the lengths of the headings "sound", "file" and "rate Hz", so a
    // column is never narrower than its heading. A row of "44100 -> 8000" widens the last one from
    // 7 to 13.
    std::size_t name_width = 5, file_width = 4, rate_width = 7;
    for (const bank_row& r : rows) {
        rates.push_back(std::to_string(r.input_rate) + " -> " + std::to_string(r.rate));
        name_width = std::max(name_width, r.name.size());
        file_width = std::max(file_width, r.file.size());
        rate_width = std::max(rate_width, rates.back().size());
    }
    // A width given through * must be an int, not a std::size_t.
    const int nw = static_cast<int>(name_width), fw = static_cast<int>(file_width),
              rw = static_cast<int>(rate_width);
    // The widths here and in the row format below must stay in step. The headroom column is 8 wide
    // in both: the rows use 7 places for the number and one for the per cent sign.
    std::printf("%-*s  %-*s  %-*s  %10s  %8s  %6s  %8s  %8s  %6s\n", nw, "sound", fw, "file", rw, "rate Hz",
                "bytes", "seconds", "peak", "headroom", "clipped", "SNR dB");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bank_row& r = rows[i];
        const std::string snr = snr_text(r.snr);
        // Each byte is counted as one code, and so as one sample: 20000 bytes at 8000 Hz show as
        // 2.500 seconds. A rate of 0 shows 0.000 and avoids the division.
        const double seconds = r.rate ? static_cast<double>(r.bytes) / r.rate : 0.0;
        std::printf("%-*s  %-*s  %-*s  %10llu  %8.3f  %6ld  %7ld%%  %8llu  %6s\n", nw, r.name.c_str(), fw,
                    r.file.c_str(), rw, rates[i].c_str(), static_cast<unsigned long long>(r.bytes), seconds,
                    static_cast<long>(r.peak), static_cast<long>(r.headroom),
                    static_cast<unsigned long long>(r.clipped), snr.c_str());
    }
    // The flash total is the sum of the two figures before it. The line is left open so that the
    // budget can follow; a budget of 0 stands for none and adds nothing.
    std::printf("%zu sound%s: %llu bytes of codes and %llu of tables, %llu bytes of flash", rows.size(),
                rows.size() == 1 ? "" : "s", static_cast<unsigned long long>(code_bytes),
                static_cast<unsigned long long>(table_bytes),
                static_cast<unsigned long long>(code_bytes + table_bytes));
    if (budget)
        std::printf(" of a budget of %llu", static_cast<unsigned long long>(budget));
    std::printf("\n");
}

void print_bank_hint(coder other, std::size_t count, std::size_t sounds, int bits, int levels)
{
    // A level count wins over a bit count, and 0 in both means the signed table. With levels 255
    // the hint speaks of "this table of levels 0 to 255", with levels 0 and bits 8 of "this 8-bit
    // table".
    const std::string table = levels ? "this table of levels 0 to " + std::to_string(levels)
                              : bits ? "this " + std::to_string(bits) + "-bit table"
                                     : std::string("signed 16-bit samples");
    // other is the coding to change to, so the option named is the one that selects it. The 3 dB
    // is fixed text here: the caller must have counted the sounds by that same limit.
    std::printf("hint: %s would play %zu of %zu sound%s at least 3 dB better through %s\n",
                other == coder::linear ? "linear codes (-l)" : "mu-law codes (without -l)", count, sounds,
                sounds == 1 ? "" : "s", table.c_str());
}

// Returns the exit status, so that a caller can report and leave in one statement. The usage text
// goes through fputs, not as a format, so it may hold per cent signs as they are.
int usage_error(const std::string& what, const char* usage)
{
    print_error(what);
    std::fputs(usage, stderr);
    return exit_usage;
}

// The limits stated here are kept by code elsewhere: 1 to 16 bits is the bound that
// table_form_option passes to parse_count, and text::bad_bits repeats it. A change to one has to
// be made in all three.
const char* const expand_usage =
    "usage: kestrel-expand [-l] [-p n] [-b bits | --levels N] [-r rate]\n"
    "                      [-f | -o out.wav] file.bin ...\n"
    "       kestrel-expand -t [-l] [-p n] [-b bits | --levels N] [-n name] [-o file]\n"
    "Turns Kestrel code files back into 16-bit mono WAVE files, or, with -t,\n"
    "writes the decoding table a player needs as C source.\n"
    "  -l          the codes are linear offset binary (default: mu-law)\n"
    "  -p n        peak level the codes were made with (default 32768)\n"
    "  -r rate     sample rate of the WAVE file in Hz (default 8000)\n"
    "  -o out.wav  output file, - for standard output (one input only);\n"
    "              default: the input's name with .wav appended\n"
    "  -f          let the default output name replace an existing file\n"
    "  -t          write the decoding table instead; it takes no input file\n"
    "  -b bits     unsigned levels for a DAC of 1 to 16 bits; without -t, the WAVE\n"
    "              file holds what that DAC plays (8-bit samples up to 8 bits)\n"
    "  --levels N  levels 0 to N, for a PWM that counts to N; without -t, the\n"
    "              WAVE file holds what that PWM plays\n"
    "  -n name     with -t: the name of the array (default kestrel_expand)\n"
    "  -h          print this help\n"
    "An input named - is standard input; it needs -o.\n";

// The letter -f means something else here than in expand_usage: there it lets an output be
// replaced, here it fits the peak level to each sound. The upper limit of N, 65535, is not in this
// text but in table_form_option and text::bad_levels.
const char* const bank_usage =
    "usage: kestrel-bank [-l] [-i] [-p n | -f] [-s m | -r rate] [-b bits | --levels N] [-n prefix]\n"
    "                    [-d] [-q] [--asm] [--flash bytes] [--report page.html] [--preview dir]\n"
    "                    -o bank.c file.wav ...\n"
    "Converts WAVE files as kestrel does and writes them, with the decoding table,\n"
    "as one C source (bank.c) and its header (bank.h) for firmware, and prints\n"
    "what each sound became.\n"
    "  -l          linear offset-binary codes instead of mu-law\n"
    "  -i          invert the waveform\n"
    "  -p n        peak level (default 32768), read as kestrel reads it\n"
    "  -f          fit each sound to the codes: its peak level is its own peak\n"
    "  -s m        wanted size of each sound's codes, as kestrel -s\n"
    "  -r rate     resample every sound to this rate in Hz (libsoxr)\n"
    "  -b bits     decoding table for a DAC of 1 to 16 bits (default: signed samples)\n"
    "  --levels N  decoding table of levels 0 to N, for a PWM that counts to N\n"
    "  --flash B   fail, writing nothing, when codes and tables take more than B bytes\n"
    "  -n prefix   the first part of every name (default: from -o)\n"
    "  -d          name each sound by its folders too, below those all inputs share\n"
    "  -a, --asm   the codes in bank.bin, included by bank.S with .incbin (GNU as)\n"
    "  -o bank.c   the source to write; the header is named after it\n"
    "  --report F  also write F, one HTML page that shows and plays every sound\n"
    "              before coding and as the chip plays it\n"
    "  --preview D also write D/NAME.wav for each sound: what the chip plays\n"
    "  -q          print nothing on standard output\n"
    "  -h          print this help\n";

// An empty result means success; otherwise it is the error text, and bits and levels keep their
// old values. Any option other than 'b' is taken as --levels. Whether both were given is not
// tested here; text::bits_and_levels is the message for that.
std::string table_form_option(char option, const char* value, int& bits, int& levels)
{
    std::uint32_t n = 0;
    if (option == 'b') {
        if (!parse_count(value, 16, n))
            return text::bad_bits(value);
        bits = static_cast<int>(n);
    } else {
        if (!parse_count(value, 65535, n))
            return text::bad_levels(value);
        levels = static_cast<int>(n);
    }
    return "";
}

// A faulty number only causes a warning, and the value read is still returned and used. With peak
// set the value first goes through peak_level_of, so a peak of -5 comes back as 5, without a
// warning, as its digits are in order.
std::int32_t option_number(const char* option, const char* text, bool peak)
{
    const number_reading n = read_number(text);
    const std::int32_t value = peak ? peak_level_of(n.value) : n.value;
    // The warning gives the number as read and, where peak_level_of changed it, the level in use:
    // a peak without digits that was read as 0 ends in "read as 0 (peak level 1)".
    if (n.fault != number_fault::none)
        print_warning(warning::number(option, text, n.fault, n.value,
                                      value != n.value ? " (peak level " + std::to_string(value) + ")"
                                                       : std::string()));
    return value;
}

namespace reason {

// The error number is a parameter, so the caller must save errno before other calls can change it.
// strerror may reuse its buffer, but its text is copied into the result at once.
std::string cannot_open(int error)
{
    return std::string("cannot open: ") + std::strerror(error);
}

std::string cannot_create(const std::string& output, int error)
{
    return "cannot create " + output + ": " + std::strerror(error);
}

std::string is_the_input(const std::string& output)
{
    return output + " is the input file";
}

std::string cannot_write(const std::string& output, int error)
{
    return "cannot write " + output + ": " + std::strerror(error);
}

std::string later_input(const std::string& output)
{
    return output + " is also an input later on the command line: writing it would destroy that input";
}

std::string is_standard_output(const std::string& output)
{
    return output + " is standard output too: the console record would be written into it";
}

std::string is_standard_error(const std::string& output)
{
    return output + " is standard error too: the lines of failed inputs would be written into it";
}

// fd indexes the array unchecked, so it must be 0, 1 or 2. For 1 the text reads "standard output
// (descriptor 1) was closed when kestrel started", with the name last given to set_program_name.
std::string descriptor_was_closed(int fd)
{
    static const char* const names[] = {"standard input", "standard output", "standard error"};
    return std::string(names[fd]) + " (descriptor " + std::to_string(fd) + ") was closed when " +
           program + " started";
}

std::string bad_cpu_level(const char* text)
{
    // The value is whatever the environment held, so one_line keeps a newline in it from splitting
    // the message. The three names listed are fixed text and must follow the levels that are
    // accepted.
    return "KESTREL_CPU=" + one_line(text) + ": not a processor level (portable, sse41, avx2)";
}

std::string cpu_level_missing(const char* text)
{
    return "KESTREL_CPU=" + one_line(text) + ": this processor does not have it";
}

// The texts of what the walk finds.
namespace {

std::string cannot_read(int error)
{
    return std::string("cannot read: ") + std::strerror(error);
}

std::string too_short(std::uint64_t bytes)
{
    // An empty file gets its own wording, as a count of 0 header bytes would say less. Seven bytes
    // give "7 of its 12 header bytes": RIFF, a 32-bit size and the form type, four bytes each.
    if (bytes == 0)
        return "an empty file, not a WAVE file";
    return "too short for a WAVE file: " + std::to_string(bytes) + " of its 12 header bytes";
}

std::string not_riff(const unsigned char* first4, const std::string& input)
{
    // Both tags mark the variants with 64-bit sizes, which a 32-bit RIFF size cannot express. The
    // command asks for no mix because the first four bytes are all that this function gets: the
    // channel count is not among them.
    if (std::memcmp(first4, "RF64", 4) == 0 || std::memcmp(first4, "BW64", 4) == 0)
        return "an RF64 file (a WAVE file for 4 GiB and more) is not read; convert it with: " +
               sox_command(input, false);
    return "not a RIFF WAVE file (it begins with \"" + shown(first4) + "\")";
}

std::string not_wave(const unsigned char* form)
{
    // The type is shown with its blanks, since it has four characters in any case: an AVI file
    // gives "AVI " between the quotes.
    return "a RIFF file of type \"" + shown(form) + "\", not WAVE";
}

std::string format_cut(std::uint64_t present, std::uint64_t needed)
{
    return "format chunk cut short: " + std::to_string(present) + " of " + std::to_string(needed) +
           " bytes present";
}

std::string not_pcm(int tag, int bits, int channels, const std::string& input)
{
    std::string what;
    // The width is named only for floating point, and only when it is positive. A tag of 3 with 32
    // bits gives "32-bit floating-point samples", with 0 bits just "floating-point samples".
    if (tag == 0x0003)
        what = (bits > 0 ? std::to_string(bits) + "-bit " : std::string()) + "floating-point samples";
    else if (const char* name = coded_format(tag))
        what = std::string(name) + " samples";
    else {
        char hex[16];
        // The mask keeps the low 16 bits, the size of the tag in a file. Without it a tag that
        // became negative as an int, such as -1, would show as 0xFFFFFFFF and not as 0xFFFF.
        std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(tag) & 0xFFFF);
        what = std::string("samples of format tag ") + hex + " (not PCM)";
    }
    // MP3 inside a WAVE file: sox does not read it, ffmpeg does.
    if (tag == 0x0055)
        return "MP3 samples are not read; convert them with: " + ffmpeg_command(input, channels > 2);
    // The mix is asked for above two channels only, so mono and stereo files keep their channels,
    // while six become two through -c 2.
    return what + " are not read; convert them with: " + sox_command(input, channels > 2);
}

std::string unknown_subformat()
{
    return "an extensible format chunk of an unknown subformat (not PCM)";
}

std::string extensible_too_small(std::int32_t declared)
{
    // declared is the size the chunk states for itself, and extensible_cut covers the other case,
    // where fewer bytes are present. It is signed, so a negative size is shown as such.
    return "an extensible format chunk declared at " + std::to_string(declared) +
           " bytes, fewer than its 40";
}

std::string extensible_cut(std::uint64_t present)
{
    return "extensible format chunk cut short: " + std::to_string(present) + " of 40 bytes present";
}

std::string channels(int count, int bits, const std::string& input)
{
    // The tests run from the narrowest advice to the general one. A count below 1 leaves nothing
    // to mix, so it comes first and gets no command.
    if (count < 1)
        return "a format chunk of " + std::to_string(count) + " channels";
    // sox reads 64-bit integers as floating point, and no other width but
    // whole bytes up to 32.
    if (bits == 64)
        return std::to_string(count) + " channels of 64-bit samples; mix them to 2 first: " +
               ffmpeg_command(input, true);
    // The case of 64 bits must be settled before this test, which would otherwise claim that no
    // tool converts it. Four channels of 12 bits end here; a width of 0 or less is not judged and
    // goes on to the sox command, as 24 bits do.
    if (bits > 0 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::to_string(count) + " channels of " + std::to_string(bits) +
               "-bit samples, which no common tool converts";
    return std::to_string(count) + " channels; mix them to 2 first: " + sox_command(input, true);
}

std::string ambisonic(int count, const std::string& input)
{
    return "an ambisonic B-format file (PCM in B-format channel order) is not read; convert it with: " +
           sox_command(input, count > 2);
}

std::string block_align(int bytes)
{
    return "a block align of " + std::to_string(bytes) +
           " bytes: frames of more than 16 bytes are not read";
}

std::string block_align_zero()
{
    return "a block align of 0 bytes: no frame can be read";
}

// Used when the block align is 0 and the frame size has to come from channels and bits: 3 channels
// of 64 bits make 24 bytes, over the limit of 16. Without a positive width there is no such size,
// and bytes is not used.
std::string natural_frame(int channels, int bits, int bytes)
{
    if (bits < 1)
        return "a block align of 0 bytes and " + std::to_string(bits) + " bits per sample: the size of a frame is not known";
    return "a block align of 0 bytes, and frames of " + std::to_string(channels) + " channel" +
           (channels == 1 ? "" : "s") + " of " + std::to_string(bits) + " bits would be " + std::to_string(bytes) +
           " bytes: frames of more than 16 bytes are not read";
}

std::string data_cut(std::uint64_t present, std::uint64_t declared)
{
    return "data chunk cut short: " + std::to_string(present) + " of " + std::to_string(declared) +
           " bytes present";
}

std::string data_before_format()
{
    return "a data chunk before any format chunk";
}

std::string no_data()
{
    return "no data chunk";
}

}  // namespace

// The way from a failure record to its text. Each kind uses only some fields of the record, and
// the others are not looked at. input serves the suggested commands, and output is used by
// cannot_write alone.
std::string of(const failure& f, const std::string& input, const std::string& output)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a kind added without a text.
    switch (f.kind) {
    case failure_kind::none: return "";
    case failure_kind::too_short: return too_short(f.present);
    case failure_kind::not_riff: return not_riff(f.bytes, input);
    case failure_kind::not_wave: return not_wave(f.bytes);
    case failure_kind::format_cut: return format_cut(f.present, f.needed);
    case failure_kind::not_pcm: return not_pcm(f.tag, f.bits, f.channels, input);
    case failure_kind::unknown_subformat: return unknown_subformat();
    case failure_kind::extensible_too_small: return extensible_too_small(f.declared);
    case failure_kind::extensible_cut: return extensible_cut(f.present);
    case failure_kind::channels: return channels(f.channels, f.bits, input);
    case failure_kind::ambisonic: return ambisonic(f.channels, input);
    case failure_kind::block_align: return block_align(f.block_align);
    case failure_kind::block_align_zero: return block_align_zero();
    // For this kind block_align carries the worked-out frame size, not the header's field, which
    // the text itself gives as 0.
    case failure_kind::natural_frame: return natural_frame(f.channels, f.bits, f.block_align);
    case failure_kind::data_cut: return data_cut(f.present, f.needed);
    case failure_kind::data_before_format: return data_before_format();
    case failure_kind::no_data: return no_data();
    case failure_kind::cannot_read: return cannot_read(f.error);
    case failure_kind::cannot_write: return cannot_write(output, f.error);
    }
    // Reached only by a value outside the cases above; it gives the same empty text as
    // failure_kind::none.
    return "";
}

}  // namespace reason

namespace text {

std::string no_dev_null() { return "cannot open /dev/null"; }
std::string stdout_failed(int error) { return std::string("error writing standard output: ") + std::strerror(error); }
std::string system_error(int error) { return std::strerror(error); }

std::string unknown_option(char letter) { return std::string("unknown option -") + letter; }
std::string needs_value(char letter, const char* name)
{
    // The conditional binds more loosely than +, so the letter is added only in its second arm. A
    // long option passes its name: "--levels" gives "option --levels needs a value". With a null
    // name and the letter o it is "option -o needs a value".
    return (name ? "option " + std::string(name) : std::string("option -") + letter) + " needs a value";
}
std::string bad_bits(const char* value) { return std::string("bad number of bits (1 to 16): ") + value; }
std::string bad_levels(const char* value) { return std::string("bad number of levels (1 to 65535): ") + value; }
std::string bits_and_levels() { return "-b and --levels do not go together"; }
std::string bad_budget(const char* value) { return std::string("bad flash budget in bytes: ") + value; }
std::string over_budget(std::uint64_t used, std::uint64_t budget, const std::string& largest)
{
    // used must be greater than budget, because the unsigned difference would wrap to a huge
    // number otherwise. With 70000 bytes used and a budget of 65536 the text says 4464 over.
    return no_bank("codes and tables take " + std::to_string(used) + " bytes of flash, " +
                   std::to_string(used - budget) + " over the budget of " + std::to_string(budget) +
                   "; the largest sounds: " + largest);
}

std::string bad_sample_rate(const char* value) { return std::string("bad sample rate: ") + value; }
std::string not_identifier(const char* value) { return std::string("not a C identifier: ") + value; }
std::string reserved_identifier(const char* value)
{
    return std::string("a name the table's includes, C or C++ take: ") + value;
}
std::string table_takes_no_input() { return "-t takes no input file"; }
std::string rate_not_with_table() { return "-r does not go with -t"; }
std::string name_with_table() { return "-n goes with -t"; }
std::string force_not_with_output() { return "-f goes with derived output names, not with -o"; }
std::string no_input_file() { return "no input file"; }
std::string output_takes_one_input() { return "-o takes one input only"; }
std::string stdin_needs_output() { return "standard input needs -o"; }
std::string stdout_is_input() { return "standard output is the input file"; }
std::string output_is_input() { return "output file is the input file"; }
std::string output_exists() { return "exists; give -f to replace it, or -o to name the output"; }
std::string too_long_for_wave() { return "too long for a WAVE file"; }
std::string too_long_written(std::uint64_t codes)
{
    return "too long for a WAVE file; the first " + std::to_string(codes) + " codes are written";
}
std::string changed_size(const std::string& output)
{
    return "changed size while it was read; the header of " + output + " is wrong";
}

// The shared ending of the messages that stop a bank as a whole. It adds its own semicolon, so a
// reason comes without final punctuation.
std::string no_bank(const std::string& reason) { return reason + "; no bank is written"; }
std::string bad_rate(const char* value) { return std::string("bad playback rate: ") + value; }
std::string bad_prefix(const char* value) { return std::string("not a prefix C can take: ") + value; }
std::string no_bank_source() { return "-o names the bank's source"; }
std::string no_wave_file() { return "no WAVE file"; }
std::string peak_and_fit() { return "-p and -f do not go together"; }
std::string size_and_rate() { return "-s and -r do not go together"; }
std::string no_prefix_from(const std::string& output)
{
    return "the name of " + output + " makes no prefix C can take; give -n";
}
std::string names_descriptor()
{
    return no_bank("names a descriptor, but a bank is two files, its source and its header: name a file");
}
std::string cannot_make_beside(const std::string& folder, int error)
{
    return no_bank("cannot make a file in its folder " + folder + ": " + std::strerror(error));
}
std::string header_not_includable(const std::string& header)
{
    // C has no escapes inside the quotes of an #include line, so a file name with a double quote
    // or a newline in it cannot be spelled there.
    return no_bank("its header's name " + header + " cannot be written in an #include line; name the bank otherwise");
}
std::string codes_not_includable(const std::string& path)
{
    return no_bank("its path " + path + " cannot be written in an .incbin line; put the bank elsewhere");
}
std::string not_regular_bank() { return no_bank("not a regular file: a bank is written only as one"); }
std::string same_as_input(const std::string& input) { return no_bank("the same file as the input " + input); }
std::string rate_too_far(std::uint32_t from, std::uint32_t to, std::uint32_t max_rise)
{
    // A source rate of 0 gets its own text, since no multiple of it reaches any target. Otherwise
    // the numbers are only reported, and the comparison is the caller's: from 100 to 8000 Hz with
    // a limit of 50 is refused because 8000 is over 5000.
    if (from == 0)
        return "a sample rate of 0 Hz: there is no rate to resample from";
    return "a sample rate of " + std::to_string(from) + " Hz: " + std::to_string(to) +
           " Hz is more than " + std::to_string(max_rise) + " times that";
}
std::string chunks_differ(std::uint32_t rate, std::int64_t factor, std::uint32_t other_rate, std::int64_t other_factor)
{
    // A factor of 1 means that nothing was averaged, so the rate stands alone. The pairs 8000 with
    // 1 and 44100 with 2 read "8000 Hz, 44100 Hz averaged by 2".
    const auto at = [](std::uint32_t r, std::int64_t f) {
        return std::to_string(r) + " Hz" + (f > 1 ? " averaged by " + std::to_string(f) : std::string());
    };
    return "its data chunks play at different rates (" + at(rate, factor) + ", " + at(other_rate, other_factor) +
           ") under the one rate a sound records; give -r to bring them to one";
}
std::string resampler_failed(const std::string& why)
{
    return "the resampler failed: " + why;
}
std::string name_not_c(const std::string& id)
{
    return "the name " + id + " is not one C can take; rename the file";
}
// Gives a phrase, not a whole message: like sound_name_of it is worded to be the second argument
// of name_taken, after "is already".
std::string own_name(const std::string& what)
{
    return "the bank's own name for " + what;
}
std::string sound_name_of(const std::string& file)
{
    return "a name made from " + file;
}
std::string name_taken(const std::string& id, const std::string& by)
{
    // With the id beep and sound_name_of("a/beep.wav") this reads "the name beep is already a name
    // made from a/beep.wav; rename the file".
    return "the name " + id + " is already " + by + "; rename the file";
}
std::string same_name(const std::string& file, const std::string& other, const std::string& name,
                      bool suggest_folders)
{
    // The caller decides whether -d would help; it should not be suggested when the folders are
    // part of the names already.
    return file + " and " + other + " both make the name " + name + "; rename one of them" +
           (suggest_folders ? ", or give -d to name the sounds by their folders too" : "");
}

}  // namespace text

namespace warning {

std::string number(const char* option, const char* value, number_fault fault, std::int32_t read,
                   const std::string& meaning)
{
    // The value is quoted as the user typed it, and the fault follows directly: 12x for -p, read
    // as 12, gives -p "12x": what follows the digits is ignored; read as 12.
    std::string what = std::string(option) + " \"" + value + "\"";
    switch (fault) {
    case number_fault::no_digits: what += " has no digits"; break;
    case number_fault::trailing: what += ": what follows the digits is ignored"; break;
    case number_fault::out_of_range: what += " is beyond the 32-bit range"; break;
    case number_fault::none: break;
    }
    // meaning is appended without a separator, so it must be empty or begin with its own blank, as
    // the one from option_number does.
    return what + "; read as " + std::to_string(read) + meaning;
}

std::string no_value(const char* option)
{
    return std::string(option) + " has no value after it; it does nothing";
}

std::string replaced(const std::string& output, const std::string& earlier,
                     const std::string& input)
{
    // input is the later of the two, whose codes remain in the file; earlier names the one whose
    // codes are lost. Like the other texts of this namespace it carries no program name, which
    // print_warning puts in front.
    return output + ": the codes of " + input + " replace those of " + earlier;
}

std::string stream_not_averaged(const std::string& input)
{
    return input + ": the data chunk's length is not known in a stream, so -s is not applied "
                   "and its frames are not averaged";
}

std::string rate_raised(const std::string& input, std::uint32_t from, std::uint32_t to)
{
    return input + ": " + std::to_string(from) + " Hz raised to " + std::to_string(to) +
           " Hz: more bytes, no more sound";
}

}  // namespace warning
