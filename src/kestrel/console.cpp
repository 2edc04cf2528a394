// kestrel's console record on standard output, byte for byte as it has
// always been, and kestrel's own reasons and warnings.
#include "kestrel/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/scale.h"

namespace {

// Prints a line of the console record.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...)
{
    va_list args;
    // The result of vfprintf is not looked at here; kestrel_main calls finish_stdout after the run
    // and returns exit_failed when that reports a loss.
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}


}  // namespace

void print_notice()
{
    // This text is itself the printf format, so a percent sign added to it must be doubled.
    say("Please send comments and bug reports to\n"
                "kestrel-bugs@example.org\n"
                "\n");
}

void print_usage(const char* program)
{
    say("Usage: %s [options] filename.wav\n", program);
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
    // The argument goes in through %s, never as the format, so a percent sign typed by the user
    // prints as it stands.
    say("Unknown option: %s\n", arg);
}

// Several lines continue the one before: they begin with blanks, or end
// without a newline.
void print_opening_input(const char* name)
{
    // The line stays open: print_opening_output ends it with " OK.", or print_unable_to_open with
    // its failure.
    say("\nOpening input file: %s", name);
}

void print_opening_output(const char* name)
{
    // The leading " OK." closes the input's line, so this must follow print_opening_input;
    // convert_file also calls it before opening a FIFO that is its own output, to keep the
    // record's shape.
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
    // %s reads up to a null byte, so id must be terminated; the cast makes the 32-bit size match
    // %ld where long is wider.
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

void print_report(std::int32_t peak, std::int32_t peak_level, bool linear)
{
    say("Peak audio value = %ld\n", static_cast<long>(peak));
    // The width of 2 pads a single digit, so 5 prints as " 5%", and %% gives the one percent sign.
    say("Unused audio headroom = %2d%%\n", static_cast<int>(headroom_percent(peak, peak_level)));
    // Codes of any other kind add no line.
    if (linear)
        say("Output format: Linear offset\n");
}

namespace reason {

std::string cannot_create(const std::string& output, int error)
{
    // The caller passes errno by value, so building this string cannot change the error described.
    return "cannot create " + output + ": " + std::strerror(error);
}

std::string is_the_input(const std::string& output)
{
    return output + " is the input file";
}

std::string is_standard_output(const std::string& output)
{
    return output + " is standard output too: the console record would be written into it";
}

std::string is_standard_error(const std::string& output)
{
    return output + " is standard error too: the lines of failed inputs would be written into it";
}

}  // namespace reason

namespace warning {

std::string no_value(const char* option)
{
    // The conversion to std::string comes first because two C strings cannot be joined with +.
    return std::string(option) + " has no value after it; it does nothing";
}

std::string after_the_inputs(const std::string& option)
{
    // The option may hold its value too: run passes "-o kick.bin" as one string.
    return option + " comes after the last input, and options apply to the inputs after them: it does nothing";
}

std::string replaced(const std::string& output, const std::string& earlier,
                     const std::string& input)
{
    // Both names are the same when one input is converted twice into this output.
    return output + ": the codes of " + input + " replace those of " + earlier;
}

std::string stream_not_averaged(const std::string& input)
{
    // convert_chunk gives this warning when averaging_factor returns 0, then goes on with a factor
    // of 1.
    return input + ": the data chunk's length is not known in a stream, so -s is not applied "
                   "and its frames are not averaged";
}


}  // namespace warning
