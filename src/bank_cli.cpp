#include "bank_cli.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bank.h"
#include "console.h"
#include "expansion.h"
#include "messages.h"
#include "options.h"

namespace {

const char* const program = "kestrel-bank";

const char* const usage_text =
    "usage: kestrel-bank [-l] [-i] [-p n | -f] [-s m | -r rate] [-b bits] [-n prefix]\n"
    "                    -o bank.c file.wav ...\n"
    "Converts WAVE files as kestrel does and writes them, with the decoding table,\n"
    "as one C source (bank.c) and its header (bank.h) for firmware.\n"
    "  -l          linear offset-binary codes instead of mu-law\n"
    "  -i          invert the waveform\n"
    "  -p n        peak level (default 32768), read as kestrel reads it\n"
    "  -f          fit each sound to the codes: its peak level is its own peak\n"
    "  -s m        wanted size of each sound's codes, as kestrel -s\n"
    "  -r rate     average frames toward this playback rate in Hz instead\n"
    "  -b bits     decoding table for a DAC of 1 to 16 bits (default: signed samples)\n"
    "  -n prefix   the first part of every name (default: from -o)\n"
    "  -o bank.c   the source to write; the header is named after it\n"
    "  -h          print this help\n";

int usage_error(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    std::fputs(usage_text, stderr);
    return exit_usage;
}

// Reads the value of an option; an error's text, or empty.
std::string take_value(char option, const char* value, bank_options& o, bool& peak_given)
{
    std::uint32_t n = 0;
    switch (option) {
    case 'p':
        o.settings.peak_level = peak_level_of(parse_number(value));
        peak_given = true;
        return "";
    case 's':
        o.settings.output_size = parse_number(value);
        o.settings.size_given = true;
        return "";
    case 'r':
        if (!parse_count(value, 2147483647u, o.settings.playback_rate))
            return std::string("bad playback rate: ") + value;
        return "";
    case 'b':
        if (!parse_count(value, 16, n))
            return std::string("bad number of bits (1 to 16): ") + value;
        o.bits = static_cast<int>(n);
        return "";
    case 'n':
        if (!c_identifier(value) || reserved_name(value))
            return std::string("not a prefix C can take: ") + value;
        o.prefix = value;
        return "";
    default:
        o.output = value;
        return "";
    }
}

}  // namespace

int bank_main(int argc, char** argv)
{
    guard_standard_descriptors(program);
    exit_when_out_of_memory(nullptr, "kestrel-bank: out of memory\n");
    set_messages(program, false);  // the walk's console record is not wanted here
    bank_options o;
    o.settings.level = best_cpu_level();
    bool peak_given = false;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usage_text, stdout);
            return finish_stdout(program) ? exit_ok : exit_failed;
        }
        if (arg[0] != '-' || arg[1] == '\0')
            break;
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        for (const char* p = arg + 1; *p; ++p) {
            const char option = *p;
            if (option == 'l' || option == 'i' || option == 'f') {
                if (option == 'l')
                    o.settings.coding = coder::linear;
                else if (option == 'i')
                    o.settings.invert = true;
                else
                    o.fit = true;
                continue;
            }
            if (!std::strchr("psrbno", option))
                return usage_error(std::string("unknown option -") + option);
            const char* value = p[1] ? p + 1 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!value)
                return usage_error(std::string("option -") + option + " needs a value");
            const std::string error = take_value(option, value, o, peak_given);
            if (!error.empty())
                return usage_error(error);
            break;
        }
    }
    if (o.output.empty())
        return usage_error("-o names the bank's source");
    if (i >= argc)
        return usage_error("no WAVE file");
    if (o.fit && peak_given)
        return usage_error("-p and -f do not go together");
    if (o.settings.size_given && o.settings.playback_rate)
        return usage_error("-s and -r do not go together");
    if (o.prefix.empty()) {
        o.prefix = sound_name(o.output);
        if (!c_identifier(o.prefix.c_str()) || reserved_name(o.prefix))
            return usage_error("the name of " + o.output + " makes no prefix C can take; give -n");
    }
    return write_bank(o, std::vector<std::string>(argv + i, argv + argc));
}
