// kestrel-bank's command line: its options, checked, handed to the bank.
#include "bank_cli.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bank.h"
#include "c_source.h"
#include "cpu_choice.h"
#include "descriptors.h"
#include "messages.h"
#include "options.h"

namespace {

// Reads the command line into one bank_options and hands it, with the input files, to write_bank.
// read_options walks the arguments and calls take_option for each option, whose non-empty text
// stops the run as a usage error. Options that exclude each other are compared after the reading,
// so their order on the line does not matter. The prefix is derived last, as it may depend on -o.
int usage_error(const std::string& what)
{
    // The leading colons reach the two-argument function outside, which the one declared here
    // would otherwise hide.
    return ::usage_error(what, bank_usage);
}

// Reads one option into o; an error's text, or empty.
std::string take_option(char option, const char* value, bank_options& o, bool& peak_given)
{
    std::uint32_t n = 0;
    switch (option) {
    case 'l': o.coding = coder::linear; break;
    case 'i': o.invert = true; break;
    case 'f': o.fit = true; break;
    case 'q': o.quiet = true; break;
    case 'd': o.by_path = true; break;
    case 'a': o.assembly = true; break;
    case 'p':
        o.peak_level = option_number("-p", value, true);
        // The level has a default, so its value cannot show whether -p was given; the check
        // against -f needs this flag.
        peak_given = true;
        break;
    case 's':
        o.output_size = option_number("-s", value, false);
        o.size_given = true;
        break;
    case 'r':
        if (!parse_count(value, 2147483647u, o.rate))
            return text::bad_rate(value);
        break;
    case 'b':
    case 'L':
        // One function reads both options and returns its own error text, so there is nothing left
        // to break for.
        return table_form_option(option, value, o.bits, o.levels);
    case 'F':
        if (!parse_count(value, 4294967295u, n))
            return text::bad_budget(value);
        o.flash = n;
        break;
    case 'R': o.report = value; break;
    case 'P': o.preview = value; break;
    case 'n':
        if (!c_identifier(value) || reserved_name(value))
            return text::bad_prefix(value);
        o.prefix = value;
        break;
    // Of the letters given to read_options, only o has no case of its own. A letter added there
    // without a case here would overwrite the output's name.
    default: o.output = value; break;
    }
    return "";
}

}  // namespace

int bank_main(int argc, char** argv)
{
    set_program_name("kestrel-bank");
    guard_standard_descriptors();
    exit_when_out_of_memory(false);
    bank_options o;
    bool peak_given = false;
    const option_reading r = read_options(
        argc, argv, "lifqda", "psrbnoLFRP", 0, true,
        [&](char option, const char* value) { return take_option(option, value, o, peak_given); },
        {{"--asm", 'a'}, {"--levels", 'L'}, {"--flash", 'F'}, {"--report", 'R'}, {"--preview", 'P'}});
    // Help and version come before the error checks, so they are answered without -o or an input.
    if (r.help || r.version) {
        if (r.help)
            std::fputs(bank_usage, stdout);
        else
            print_banner();
        return finish_stdout() ? exit_ok : exit_failed;
    }
    if (r.unknown)
        return usage_error(text::unknown_option(r.unknown));
    if (r.no_value)
        return usage_error(text::needs_value(r.no_value, r.no_value_name));
    if (!r.error.empty())
        return usage_error(r.error);
    const int i = r.first;
    if (o.output.empty())
        return usage_error(text::no_bank_source());
    if (i >= argc)
        return usage_error(text::no_wave_file());
    if (o.fit && peak_given)
        return usage_error(text::peak_and_fit());
    if (o.size_given && o.rate)
        return usage_error(text::size_and_rate());
    if (o.bits && o.levels)
        return usage_error(text::bits_and_levels());
    // A prefix from -n was checked as it was read; one made from the output's name is checked
    // here.
    if (o.prefix.empty()) {
        o.prefix = prefix_of(o.output);
        if (!c_identifier(o.prefix.c_str()) || reserved_name(o.prefix))
            return usage_error(text::no_prefix_from(o.output));
    }
    if (!choose_cpu_level(o.level))
        return exit_failed;
    o.command.assign(argv, argv + argc);
    return write_bank(o, std::vector<std::string>(argv + i, argv + argc));
}
