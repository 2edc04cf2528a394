#include "expand_cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "byte_order.h"
#include "console.h"
#include "expansion.h"
#include "options.h"
#include "stream.h"

namespace {

const char* const program = "kestrel-expand";

const char* const usage_text =
    "usage: kestrel-expand [-l] [-p n] [-r rate] [-f | -o out.wav] file.bin ...\n"
    "       kestrel-expand -t [-l] [-p n] [-b bits] [-n name] [-o file]\n"
    "Turns Kestrel code files back into 16-bit mono WAVE files, or, with -t,\n"
    "writes the decoding table a player needs as C source.\n"
    "  -l          the codes are linear offset binary (default: mu-law)\n"
    "  -p n        peak level the codes were made with (default 32768)\n"
    "  -r rate     sample rate of the WAVE file in Hz (default 8000)\n"
    "  -o out.wav  output file, - for standard output (one input only);\n"
    "              default: the input's name with .wav appended\n"
    "  -f          let the default output name replace an existing file\n"
    "  -t          write the decoding table instead; it takes no input file\n"
    "  -b bits     with -t: unsigned levels for a DAC of 1 to 16 bits\n"
    "  -n name     with -t: the name of the array (default kestrel_expand)\n"
    "  -h          print this help\n"
    "An input named - is standard input; it needs -o.\n";

// What the options leave.
struct expand_settings {
    coder coding = coder::u255law; // -l: linear
    std::int32_t peak = 32768;     // -p, read as kestrel reads it
    std::uint32_t rate = 8000;     // -r
    bool rate_given = false;
    const char* output = nullptr;  // -o; nullptr: derived from each input
    bool force = false;            // -f: a derived output may replace a file
    bool table = false;            // -t: the decoding table as C source
    int bits = 0;                  // -b: 1..16; 0 for signed samples
    const char* name = nullptr;    // -n: the array's name
};

void complain(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
}

int usage_error(const std::string& what)
{
    complain(what);
    std::fputs(usage_text, stderr);
    return exit_usage;
}

// Size fields of a WAVE file written as a stream, before its length is
// known: the largest value, as other tools write to a pipe.
constexpr std::uint32_t streamed_size = 0xFFFFFFFF;

// The canonical 44-byte header of 16-bit mono PCM; data_bytes is
// streamed_size when not known.
void wave_header(unsigned char* h, std::uint32_t rate, std::uint32_t data_bytes)
{
    std::memcpy(h, "RIFF", 4);
    store_le32(h + 4, data_bytes == streamed_size ? streamed_size : 36 + data_bytes);  // RIFF body
    std::memcpy(h + 8, "WAVEfmt ", 8);
    store_le32(h + 16, 16);        // format chunk size
    store_le16(h + 20, 1);         // PCM
    store_le16(h + 22, 1);         // mono
    store_le32(h + 24, rate);
    store_le32(h + 28, rate * 2);  // bytes per second
    store_le16(h + 32, 2);         // block align
    store_le16(h + 34, 16);        // bits per sample
    std::memcpy(h + 36, "data", 4);
    store_le32(h + 40, data_bytes);
}

// Where the header of an output on fd starts, when its size fields can be
// written again at the end: a regular file not opened for appending (where
// every write goes to the end); -1 otherwise.
off_t rewritable_at(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_APPEND))
        return -1;
    return lseek(fd, 0, SEEK_CUR);
}

// Writes the two size fields of a header that starts at `at`.
bool rewrite_sizes(int fd, off_t at, std::uint32_t data_bytes)
{
    unsigned char b[4];
    store_le32(b, 36 + data_bytes);
    if (pwrite(fd, b, 4, at + 4) != 4)
        return false;
    store_le32(b, data_bytes);
    return pwrite(fd, b, 4, at + 40) == 4;
}

// The run's stream buffers, allocated once.
stream_buffers* buffers = nullptr;

// Did the run put anything on standard output?
bool wrote_stdout = false;

// The line for a name that leads to a descriptor closed at start.
std::string closed_descriptor(const std::string& label, int fd)
{
    return label + ": " + closed_at_start_text(fd, program);
}

// One input and its output while it is expanded.
struct expand_job {
    const char* name;       // as given; - is standard input
    std::string label;      // for messages
    std::string out_name;   // - is standard output
    bool to_stdout;
    reader in;
    struct stat st;         // the input's
    writer out;
    bool known;             // a regular input, whose size is known at the start
    std::uint64_t expected; // then the codes it holds from where it stands
};

// Opens the input; false after the reason is reported.
bool open_job_input(expand_job& job)
{
    // What the guard put on a closed descriptor is not the user's input.
    const bool from_stdin = std::strcmp(job.name, "-") == 0;
    const int closed_in = from_stdin ? (was_closed(0) ? 0 : -1) : closed_descriptor_named(job.name);
    if (closed_in >= 0) {
        complain(closed_descriptor(job.label, closed_in));
        return false;
    }
    int error = 0;
    if (from_stdin) {
        std::setvbuf(stdin, nullptr, _IONBF, 0);
        attach_reader(job.in, stdin, buffers->input, sizeof buffers->input);
        // A standard input that a command before has read in part is read
        // from where it stands.
        start_where_it_stands(job.in);
        if (fstat(0, &job.st) != 0)
            job.st = {};
        if (S_ISDIR(job.st.st_mode))
            error = EISDIR;
    } else if (!open_input(job.in, job.name, buffers->input, sizeof buffers->input, job.st, error)) {
        complain(job.label + ": " + std::strerror(error));
        return false;
    }
    if (error) {
        complain(job.label + ": " + std::strerror(error));
        close_reader(job.in);
        return false;
    }
    job.known = S_ISREG(job.st.st_mode);
    const std::int64_t left = job.known ? bytes_left(job.in) : 0;
    job.expected = left > 0 ? static_cast<std::uint64_t>(left) : 0;
    return true;
}

// Checks and opens the output; false after the reason is reported.
bool open_job_output(expand_job& job, int at, const expand_settings& s, const input_files& inputs)
{
    // Writing would destroy the input or an input still to come, or, for a
    // FIFO, never end.
    const int in_fd = fileno(job.in.file);
    if (job.to_stdout && same_open_file(in_fd, 1)) {
        complain("standard output is the input file");
        return false;
    }
    if (!job.to_stdout) {
        const output_check c = check_output(job.st, job.out_name.c_str(), inputs, at, false);
        switch (c.refusal) {
        case output_refusal::is_input:
            complain(job.out_name + ": output file is the input file");
            return false;
        case output_refusal::later_input:
            complain(job.out_name + ": is also an input later on the command line; writing it "
                                    "would destroy that input");
            return false;
        case output_refusal::closed_descriptor:
            complain(closed_descriptor(job.out_name, c.closed_fd));
            return false;
        case output_refusal::is_standard_output:
        case output_refusal::none:
            break;
        }
    }
    if (job.expected > max_codes) {
        complain(job.label + ": too long for a WAVE file");
        return false;
    }
    if (job.to_stdout) {
        wrote_stdout = true;
        attach_writer(job.out, stdout, buffers->output, sizeof buffers->output);
        return true;
    }
    // A name made from the input's never replaces a file by itself.
    const bool opened = s.output || s.force
                            ? open_writer(job.out, job.out_name.c_str(), buffers->output, sizeof buffers->output)
                            : open_writer_new(job.out, job.out_name.c_str(), buffers->output,
                                              sizeof buffers->output);
    if (!opened) {
        complain(job.out_name + ": " +
                 (errno == EEXIST ? std::string("exists; give -f to replace it, or -o to name the output")
                                  : std::strerror(errno)));
        return false;
    }
    return true;
}

// Writes the header and the samples; false when the input failed or held
// more than a WAVE file can describe (the output's own failure is in
// job.out).
bool expand_samples(expand_job& job, const expand_settings& s, const expansion& table,
                    std::uint32_t declared, std::uint64_t& taken)
{
    unsigned char header[44];
    wave_header(header, s.rate, declared);
    write_bytes(job.out, header, sizeof header);
    taken = expand_codes(job.in, job.out, table, max_codes);
    if (std::ferror(job.in.file)) {
        complain(job.label + ": " + std::strerror(job.in.reason ? job.in.reason : EIO));
        return false;
    }
    if (!job.out.error && taken == max_codes && fill(job.in, 1) > 0) {
        complain(job.label + ": too long for a WAVE file; the first " + std::to_string(max_codes) +
                 " codes are written");
        return false;
    }
    return true;
}

// Flushes the output and puts the real sizes into a header that carried a
// guess; false when the header cannot follow.
bool finish_output(expand_job& job, off_t header_at, std::uint32_t declared, std::uint64_t taken)
{
    flush_writer(job.out);
    if (job.to_stdout && !job.out.error && std::fflush(stdout) != 0) {
        job.out.error = true;
        job.out.reason = errno;
    }
    const auto data_bytes = static_cast<std::uint32_t>(2 * taken);
    if (job.out.error || data_bytes == declared)
        return true;
    if (header_at >= 0) {
        if (!rewrite_sizes(fileno(job.out.file), header_at, data_bytes)) {
            job.out.error = true;
            job.out.reason = errno;
        }
        return true;
    }
    if (!job.known)
        return true;
    // The file changed while it was read, and the header can't follow.
    complain(job.label + ": changed size while it was read; the header of " +
             (job.to_stdout ? std::string("standard output") : job.out_name) + " is wrong");
    return false;
}

bool expand_file(const char* name, int at, const expand_settings& s, const expansion& table,
                 const input_files& inputs)
{
    expand_job job;
    job.name = name;
    job.label = std::strcmp(name, "-") == 0 ? "standard input" : name;
    job.out_name = s.output ? s.output : std::string(name) + ".wav";
    job.to_stdout = job.out_name == "-";
    if (!open_job_input(job))
        return false;
    if (!open_job_output(job, at, s, inputs)) {
        close_reader(job.in);
        return false;
    }
    const off_t header_at = rewritable_at(fileno(job.out.file));
    // The header needs the data size first: a regular input's, or the
    // sizes of a streamed file, written again at the end where they can be.
    const std::uint32_t declared = job.known ? static_cast<std::uint32_t>(2 * job.expected) : streamed_size;
    std::uint64_t taken = 0;
    bool ok = expand_samples(job, s, table, declared, taken);
    close_reader(job.in);
    ok = finish_output(job, header_at, declared, taken) && ok;
    if (job.to_stdout) {
        if (job.out.error)
            stdout_failed(job.out.reason);  // reported once, at the end of the run
    } else if (!close_writer(job.out)) {
        complain(job.out_name + ": " + std::strerror(job.out.reason ? job.out.reason : EIO));
    }
    return ok && !job.out.error;
}

// -t: the decoding table to standard output or to the -o file.
bool write_table(const expand_settings& s, const expansion& table)
{
    const std::string source = table_source(table, s.coding, s.peak, s.bits,
                                            s.name ? s.name : "kestrel_expand");
    if (!s.output || std::strcmp(s.output, "-") == 0) {
        wrote_stdout = true;
        std::fputs(source.c_str(), stdout);
        return true;  // checked with the rest of standard output
    }
    std::FILE* f = std::fopen(s.output, "w");
    if (!f) {
        complain(std::string(s.output) + ": " + std::strerror(errno));
        return false;
    }
    bool ok = std::fputs(source.c_str(), f) >= 0 && std::fflush(f) == 0;
    int reason = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (!ok)
        complain(std::string(s.output) + ": " + std::strerror(reason));
    return ok;
}

// Reads the value of option at value into s; an error's text, or empty.
std::string take_value(char option, const char* value, expand_settings& s)
{
    std::uint32_t n = 0;
    if (option == 'p') {
        s.peak = peak_level_of(parse_number(value));
    } else if (option == 'r') {
        // So that the bytes per second of 16-bit mono fit the header.
        if (!parse_count(value, 2147483647u, s.rate))
            return std::string("bad sample rate: ") + value;
        s.rate_given = true;
    } else if (option == 'b') {
        if (!parse_count(value, 16, n))
            return std::string("bad number of bits (1 to 16): ") + value;
        s.bits = static_cast<int>(n);
    } else if (option == 'n') {
        if (!c_identifier(value))
            return std::string("not a C identifier: ") + value;
        if (reserved_name(value))
            return std::string("a name the table's includes, C or C++ take: ") + value;
        s.name = value;
    } else {
        s.output = value;
    }
    return "";
}

// The options, in the usual way: letters grouped, a value in the same
// argument or the next, -- ending them.  Returns the index of the first
// input, or -1 after the usage was printed (status in status).
int read_options(int argc, char** argv, expand_settings& s, int& status)
{
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0')
            break;  // a file name, or - itself
        if (std::strcmp(arg, "--") == 0)
            return i + 1;
        for (const char* p = arg + 1; *p; ++p) {
            const char option = *p;
            if (option == 'h') {
                wrote_stdout = true;
                std::fputs(usage_text, stdout);
                status = exit_ok;
                return -1;
            }
            if (option == 'l') {
                s.coding = coder::linear;
                continue;
            }
            if (option == 't') {
                s.table = true;
                continue;
            }
            if (option == 'f') {
                s.force = true;
                continue;
            }
            if (!std::strchr("probn", option)) {
                status = usage_error(std::string("unknown option -") + option);
                return -1;
            }
            // The value is the rest of this argument, or the next one.
            const char* value = p[1] ? p + 1 : (i + 1 < argc ? argv[++i] : nullptr);
            const std::string error = value ? take_value(option, value, s)
                                            : std::string("option -") + option + " needs a value";
            if (!error.empty()) {
                status = usage_error(error);
                return -1;
            }
            break;
        }
    }
    return i;
}

// The combinations that make no sense; empty when the line is fine.
std::string misuse(const expand_settings& s, int argc, char** argv, int first)
{
    const int inputs = argc - first;
    if (s.table)
        return inputs > 0 ? "-t takes no input file" : s.rate_given ? "-r does not go with -t" : "";
    if (s.bits || s.name)
        return "-b and -n go with -t";
    if (s.force && s.output)
        return "-f goes with derived output names, not with -o";
    if (inputs < 1)
        return "no input file";
    if (s.output && inputs > 1)
        return "-o takes one input only";
    for (int k = first; k < argc; ++k)
        if (!s.output && std::strcmp(argv[k], "-") == 0)
            return "standard input needs -o";
    return "";
}

int run(int argc, char** argv)
{
    expand_settings s;
    int status = exit_ok;
    const int first = read_options(argc, argv, s, status);
    if (first < 0)
        return status;
    const std::string wrong = misuse(s, argc, argv, first);
    if (!wrong.empty())
        return usage_error(wrong);
    expansion table;
    build_expansion(table, s.coding, s.peak);
    if (s.table)
        return write_table(s, table) ? exit_ok : exit_failed;

    buffers = new stream_buffers;
    input_files names;
    for (int k = first; k < argc; ++k)
        if (std::strcmp(argv[k], "-") != 0)
            note_input(names, argv[k], k);
    bool failed = false;
    for (int i = first; i < argc; ++i)
        if (!expand_file(argv[i], i, s, table, names))
            failed = true;
    delete buffers;
    return failed ? exit_failed : exit_ok;
}

}  // namespace

int expand_main(int argc, char** argv)
{
    guard_standard_descriptors(program);
    exit_when_out_of_memory(nullptr, "kestrel-expand: out of memory\n");
    int status = run(argc, argv);
    if (!finish_stdout(program, wrote_stdout))
        status = exit_failed;
    return status;
}
