// kestrel-bank's command line: its options, checked, handed to the bank.
#include "bank/cli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sched.h>
#include <unistd.h>

#include "bank/bank.h"
#include "bank/names.h"
#include "bank/texts.h"
#include "core/descriptors.h"
#include "core/diagnostics.h"
#include "core/files.h"
#include "core/options.h"
#include "pcm/cpu_choice.h"

namespace {

int usage_error(const std::string& what)
{
    return ::usage_error(what, bank_usage);
}

// Whether the fault of the command line is a -n refused, whose line says
// all: the usage is not printed after it.
bool name_refused = false;

// The processors this run may use: the threads that make sounds by default.
unsigned cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

// The command line as the report shows it: -j and its value left out, as
// they change nothing the bank holds.  jobs_values are the values -j was
// given, where they stand in argv.
std::vector<std::string> shown_command(int argc, char** argv, const std::vector<const char*>& jobs_values)
{
    const auto is_value = [&](const char* p) {
        return std::find(jobs_values.begin(), jobs_values.end(), p) != jobs_values.end();
    };
    std::vector<std::string> shown;
    for (int i = 0; i < argc; ++i) {
        if (is_value(argv[i]))
            continue;  // the value of the -j before it
        std::string word = argv[i];
        const std::size_t n = word.size();
        bool cut = false;
        for (const char* v : jobs_values)
            if (v > argv[i] && v < argv[i] + n) {
                word.resize(static_cast<std::size_t>(v - argv[i]) - 1);  // "-j4", "-qj4": up to its j
                cut = true;
            }
        if (i + 1 < argc && is_value(argv[i + 1])) {
            word.pop_back();  // "-j", "-qj": its j
            cut = true;
        }
        if (!cut || word != "-")
            shown.push_back(word);
    }
    return shown;
}

// Reads one option into o; an error's text, or empty.
std::string take_option(char option, const char* value, bank_options& o, bool& peak_given,
                        std::vector<const char*>& jobs_values)
{
    std::uint32_t n = 0;
    switch (option) {
    case 'l':
        o.coding = find_codec("linear");
        o.choose = false;
        break;
    case 'c':
        o.choose = std::string(value) == "auto";
        o.coding = o.choose ? codecs()[0] : find_codec(value);
        if (!o.coding)
            return text::unknown_coder(value, "auto");
        break;
    case 'i': o.invert = true; break;
    case 'f': o.fit = true; break;
    case 'q': o.quiet = true; break;
    case 'd': o.by_path = true; break;
    case 'a': o.assembly = true; break;
    case 'p':
        o.peak_level = option_number("-p", value, true);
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
        return dac_option(option, value, o.out);
    case 'F':
        if (!parse_count(value, 4294967295u, n))
            return text::bad_budget(value);
        o.flash = n;
        break;
    case 'S':
        if (std::strcmp(value, "0") != 0 && !parse_count(value, 6, n))
            return text::bad_search(value);
        o.search = static_cast<int>(n);
        break;
    // An empty name would mean none, and the run would quietly write no
    // report or previews.
    case 'R':
        if (!*value)
            return text::empty_report();
        o.report = value;
        break;
    case 'P':
        if (!*value)
            return text::empty_preview();
        o.preview = value;
        break;
    case 'j':
        if (!parse_count(value, 4096, n))
            return text::bad_jobs(value);
        o.jobs = n;
        jobs_values.push_back(value);
        break;
    case 'n': {
        const std::string why = prefix_fault(value);
        if (!why.empty()) {
            name_refused = true;
            return text::bad_prefix(value, why);
        }
        o.prefix = value;
        break;
    }
    default: o.output = value; break;
    }
    return "";
}

// The options that take a value, and the whole words that stand for letters.
const char* const valued_options = "psrbnoLFRPcSj";
const std::vector<long_flag> long_options = {{"--asm", 'a'},    {"--levels", 'L'},  {"--flash", 'F'},
                                             {"--search", 'S'}, {"--report", 'R'}, {"--preview", 'P'}};

// Whether a name ends in .wav, in any case.
bool wave_name(const std::string& name)
{
    if (name.size() < 5 || name[0] == '.')
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".wav";
}

// The sounds the command line names: a file as it is, a folder as its
// WAVE files (NAME.wav, in any case, not hidden ones) in the order of
// their names' bytes, one level deep.  False after each folder without a
// WAVE file is reported.
bool sounds_named(const std::vector<std::string>& names, std::vector<std::string>& inputs)
{
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st;
        if (stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            inputs.push_back(name);
            continue;
        }
        std::vector<std::string> files;
        if (DIR* d = opendir(name.c_str())) {
            while (const dirent* e = readdir(d))
                if (wave_name(e->d_name))
                    files.push_back(e->d_name);
            closedir(d);
        }
        std::sort(files.begin(), files.end());
        const std::string folder = name.back() == '/' ? name : name + "/";
        for (const std::string& f : files)
            inputs.push_back(folder + f);
        if (files.empty()) {
            print_failure(name, text::empty_folder());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int bank_main(int argc, char** argv)
{
    set_program_name("kestrel-bank");
    guard_standard_descriptors();
    exit_when_out_of_memory(false);
    // A message, or the usage, would be appended to an input: nothing is
    // written.  Standard output is checked once -q is known.
    const int first = operands_from(argc, argv, valued_options, 0, true, long_options);
    const std::vector<std::string> named(argv + first, argv + argc);
    if (!standard_streams_clear(named, nullptr))
        return exit_failed;
    bank_options o;
    o.jobs = cores();
    bool peak_given = false;
    std::vector<const char*> jobs_values;
    const option_reading r = read_options(
        argc, argv, "lifqda", valued_options, 0, true,
        [&](char option, const char* value) { return take_option(option, value, o, peak_given, jobs_values); },
        long_options);
    o.jobs_given = !jobs_values.empty();
    if (print_help_or_version(r, bank_usage))
        return finish_stdout() ? exit_ok : exit_failed;
    const std::string fault = option_fault(r);
    if (!fault.empty())
        return name_refused && fault == r.error ? value_error(fault) : usage_error(fault);
    const int i = r.first;
    if (o.output.empty())
        return usage_error(text::no_bank_source());
    if (i >= argc)
        return usage_error(text::no_wave_file());
    if (o.fit && peak_given)
        return usage_error(text::peak_and_fit());
    if (o.size_given && o.rate)
        return usage_error(text::size_and_rate());
    if (o.out.bits && o.out.levels)
        return usage_error(text::bits_and_levels());
    if (o.prefix.empty()) {
        o.prefix = prefix_of(o.output);
        if (!prefix_fault(o.prefix).empty())
            return usage_error(text::no_prefix_from(o.output));
    }
    if (!choose_cpu_level(o.level))
        return exit_failed;
    std::vector<std::string> inputs;
    if (!sounds_named(std::vector<std::string>(argv + i, argv + argc), inputs))
        return exit_failed;
    // The table would be appended to an input; the bank is not made.
    if (!o.quiet && !standard_streams_clear(inputs, "the table of the sounds"))
        return exit_failed;
    o.command = shown_command(argc, argv, jobs_values);
    const int status = write_bank(o, inputs);
    // The table is the one thing on standard output; the bank's files are
    // in place by then, but a table lost fails the run as kestrel's lost
    // console does.
    if (!finish_stdout(status == exit_ok && !o.quiet))
        return exit_failed;
    return status;
}
