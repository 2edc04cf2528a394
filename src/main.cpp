#include "main.h"

#include <cstdio>
#include <new>

#include <sys/stat.h>

#include "convert.h"
#include "stream.h"
#include "wave_reader.h"

namespace {

// Everything the run allocates, once, before the first input.
struct run_buffers {
    unsigned char frame_buffer[16];   // one sample frame at a time
    code_table table;                 // codes of the current coder and peak level
    alignas(stream_page) unsigned char input[stream_buffer_size];
    alignas(stream_page) unsigned char output[stream_buffer_size];
};

void print_banner()
{
    std::printf("KESTREL Version 1.03\n"
                "Copyright (c) 2026 the Kestrel developers\n"
                "\n");
}

void print_notice()
{
    std::printf("Please send comments and bug reports to\n"
                "kestrel-bugs@example.org\n"
                "\n");
}

void print_usage(const char* program)
{
    std::printf("Usage: %s [options] filename.wav\n", program);
    std::printf("Where options include:\n"
                "       -i          : Invert waveform\n"
                "       -l          : Linear output format instead of mu-law\n"
                "       -o outfile  : Output file name (default is filename.bin)\n"
                "       -p n        : Peak level (default is 32768)\n"
                "       -s m        : Output file size in bytes\n"
                "       -v          : Set verbose mode\n");
}

void unable_to_open()
{
    std::printf("  Unable to open file\n");
}

// Opens one input and its output, walks the input and closes both.
outcome convert_file(const char* name, std::string& name_buffer, const run_settings& settings,
                     run_buffers& buffers)
{
    std::printf("\nOpening input file: %s", name);
    reader in;
    if (!open_reader(in, name, buffers.input, sizeof buffers.input)) {
        unable_to_open();
        return outcome::failed;
    }
    struct stat st;
    if (fstat(fileno(in.file), &st) == 0 && S_ISDIR(st.st_mode)) {
        close_reader(in);
        unable_to_open();
        return outcome::failed;
    }

    if (settings.derive_name)
        name_buffer = derive_output_name(name);
    std::printf(" OK.\nOpening output file:  %s", name_buffer.c_str());

    // Creating the output would truncate the input itself, or, for a FIFO,
    // feed the program its own output for ever: refuse before.
    if (same_file(fileno(in.file), name_buffer.c_str())) {
        std::printf("  Output file is the input file\n");
        close_reader(in);
        return outcome::failed;
    }
    writer out;
    if (!open_writer(out, name_buffer.c_str(), buffers.output, sizeof buffers.output)) {
        unable_to_open();
        close_reader(in);
        return outcome::failed;
    }
    std::printf("  OK\n");

    outcome result = walk_chunks(in, out, settings, buffers.frame_buffer, buffers.table);

    // A failed write has been reported where it was found; one found only
    // now, at the last flush or the close, is reported here.
    bool reported = out.error;
    if (!close_writer(out) && !reported) {
        std::printf("Unable to write output file\n");
        result = outcome::fatal;
    }
    close_reader(in);
    return result;
}

}  // namespace

std::string derive_output_name(const std::string& input)
{
    std::string::size_type at = input.find(".WAV");
    if (at == std::string::npos)
        at = input.find(".wav");
    if (at == std::string::npos)
        at = input.find('.');
    if (at == std::string::npos)
        return input + ".bin";
    return input.substr(0, at) + ".bin";
}

std::int32_t parse_number(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::int32_t peak_level_of(std::int32_t value)
{
    if (value < 0 && value != INT32_MIN)
        value = -value;
    return value < 1 ? 1 : value;
}

namespace {

int run(int argc, char** argv)
{
    print_banner();
    if (argc < 2) {
        print_usage(argc > 0 && argv[0] ? argv[0] : "kestrel");
        return exit_usage;
    }

    run_buffers* buffers = new (std::nothrow) run_buffers;
    if (!buffers) {
        std::printf("Memory allocation error\n");
        return exit_failed;
    }

    run_settings settings;
    std::string name_buffer;  // the -o name, or the name derived for the input
    bool failed = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            outcome r = convert_file(arg, name_buffer, settings, *buffers);
            if (r != outcome::ok)
                failed = true;
            if (r == outcome::fatal)
                break;
            continue;
        }

        char letter = arg[1];
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
        switch (letter) {
        case 'I':
            settings.invert = -1;
            break;
        case 'L':
            settings.use_u255law = false;
            break;
        case 'V':
            print_notice();
            settings.verbose = static_cast<std::int16_t>(settings.verbose + 1);
            break;
        case 'O':
        case 'P':
        case 'S': {
            // The next argument is the value, whatever it looks like; in
            // last place the option does nothing.
            if (i + 1 >= argc)
                break;
            const char* value = argv[++i];
            if (letter == 'O') {
                name_buffer = value;
                settings.derive_name = false;
            } else if (letter == 'P') {
                settings.peak_level = peak_level_of(parse_number(value));
            } else {
                settings.output_size = parse_number(value);
                settings.size_given = true;
            }
            break;
        }
        default:
            std::printf("Unknown option: %s\n", arg);
            break;
        }
    }

    delete buffers;
    return failed ? exit_failed : exit_ok;
}

}  // namespace

int kestrel_main(int argc, char** argv)
{
    guard_standard_descriptors("kestrel");
    int status = run(argc, argv);
    // The record of the run is its console: losing it fails the run.
    if (!finish_stdout("kestrel"))
        status = exit_failed;
    return status;
}
