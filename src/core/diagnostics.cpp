// The one line each program writes on standard error for a failed input,
// an error of the run or a warning ("PROGRAM: NAME: REASON"), the wording
// the three programs share, and how a name from outside is shown.
#include "core/diagnostics.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "core/options.h"

namespace {

// The program the lines of standard error name.
const char* program = "kestrel";

// Where this thread's lines go instead of standard error, if anywhere.
thread_local std::string* held = nullptr;

// One line on standard error, or held.
void say(const std::string& line)
{
    if (held)
        *held += line;
    else
        std::fputs(line.c_str(), stderr);
}

}  // namespace

void set_program_name(const char* name)
{
    program = name;
}

const char* program_name()
{
    return program;
}

void print_banner()
{
    std::fputs("KESTREL Version " KESTREL_VERSION "\n"
               "Copyright (c) 2026 the Kestrel developers\n"
               "\n",
               stdout);
}

void hold_messages(std::string* lines)
{
    held = lines;
}

// Each text is taken to its first NUL, as a C string is printed.
void print_failure(const std::string& name, const std::string& reason, bool fatal)
{
    say(std::string(program) + ": " + name.c_str() + ": " + reason.c_str() +
        (fatal ? "; the run stops here and later inputs are not converted" : "") + "\n");
}

void print_error(const std::string& text)
{
    say(std::string(program) + ": " + text.c_str() + "\n");
}

void print_warning(const std::string& text)
{
    say(std::string(program) + ": warning: " + text.c_str() + "\n");
}

void print_out_of_memory(bool console)
{
    if (console) {
        std::fputs("Memory allocation error\n", stdout);
        std::fflush(stdout);
    }
    static const char tail[] = ": out of memory\n";
    if (write(2, program, std::strlen(program)) > 0 && write(2, tail, sizeof tail - 1) > 0)
        return;
}

int usage_error(const std::string& what, const char* usage)
{
    print_error(what);
    std::fputs(usage, stderr);
    return exit_usage;
}

int value_error(const std::string& what)
{
    print_error(what);
    std::fprintf(stderr, "%s: see %s --help for the usage\n", program, program);
    return exit_usage;
}

bool print_help_or_version(const option_reading& r, const char* usage)
{
    // The version names the program, as other tools' do; kestrel's own
    // banner is its console record's.
    if (r.help)
        std::fputs(usage, stdout);
    else if (r.version)
        std::printf("%s (Kestrel) " KESTREL_VERSION "\nCopyright (c) 2026 the Kestrel developers\n", program);
    return r.help || r.version;
}

std::string option_fault(const option_reading& r)
{
    return r.unknown    ? text::unknown_option(r.unknown)
           : r.no_value ? text::needs_value(r.no_value, r.no_value_name)
                        : r.error;
}

std::string shell_word(const std::string& word, bool file_name)
{
    // A file name that begins with - is quoted too, so that it does not
    // read as an option at a glance.
    bool plain = !word.empty() && !(file_name && word[0] == '-');
    for (char c : word)
        plain = plain && c != 0 && (std::strchr("_./+,:=@%-", c) || (c >= '0' && c <= '9') ||
                          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (plain)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string one_line(const std::string& text)
{
    std::string s;
    for (unsigned char c : text) {
        if (c == '\n') {
            s += "\\n";
        } else if (c == '\t') {
            s += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}


namespace reason {

std::string cannot_open(int error)
{
    return std::string("cannot open: ") + std::strerror(error);
}

std::string cannot_write(const std::string& output, int error)
{
    return "cannot write " + output + ": " + std::strerror(error);
}

std::string later_input(const std::string& output)
{
    return output + " is also an input later on the command line: writing it would destroy that input";
}

std::string descriptor_was_closed(int fd)
{
    static const char* const names[] = {"standard input", "standard output", "standard error"};
    return std::string(names[fd]) + " (descriptor " + std::to_string(fd) + ") was closed when " +
           program + " started";
}

std::string stdout_is_input(const std::string& input, const std::string& what)
{
    return "standard output is the input " + input + ": " + what + " would be written into it";
}

}  // namespace reason

namespace text {

std::string no_dev_null() { return "cannot open /dev/null"; }
std::string stdout_failed(int error) { return std::string("error writing standard output: ") + std::strerror(error); }
std::string system_error(int error) { return std::strerror(error); }

std::string unknown_option(char letter) { return std::string("unknown option -") + letter; }
std::string needs_value(char letter, const char* name)
{
    return (name ? "option " + std::string(name) : std::string("option -") + letter) + " needs a value";
}

}  // namespace text
