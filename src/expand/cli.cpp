// kestrel-expand's command line: codes back to WAVE files, or the
// decoding table as C source.
#include "expand/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "codec/codec.h"
#include "core/descriptors.h"
#include "core/diagnostics.h"
#include "core/files.h"
#include "core/options.h"
#include "core/stream.h"
#include "emit/c_text.h"
#include "expand/table.h"
#include "expand/texts.h"
#include "wave/writer.h"

namespace {

// What the options leave.
struct expand_settings {
    const codec* coding = codecs()[0];  // -l: linear
    std::int32_t peak = 32768;     // -p, read as kestrel reads it
    std::uint32_t rate = 8000;     // -r
    bool rate_given = false;
    const char* output = nullptr;  // -o; nullptr: derived from each input
    bool force = false;            // -f: a derived output may replace a file
    bool table = false;            // -t: the decoding table as C source
    dac out;                       // -b, --levels: the DAC or PWM; neither: signed samples
    const char* name = nullptr;    // -n: the array's name
    std::uint32_t start = 0;       // --start: the state a coder with one starts in
    const char* start_given = nullptr;
};

int usage_error(const std::string& what)
{
    return ::usage_error(what, expand_usage);
}

// The run's stream buffers, allocated once.
stream_buffers* buffers = nullptr;

// Did the run put anything on standard output?
bool wrote_stdout = false;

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

// The samples each byte of codes holds.
std::uint64_t per_byte(const expand_settings& s)
{
    return static_cast<std::uint64_t>(8 / s.coding->bits);
}

// Opens the input; false after the reason is reported.
bool open_job_input(expand_job& job)
{
    // What the guard put on a closed descriptor is not the user's input.
    const bool from_stdin = std::strcmp(job.name, "-") == 0;
    const std::string closed = !from_stdin ? closed_reason(job.name)
                               : was_closed(0)   ? reason::descriptor_was_closed(0)
                                                 : std::string();
    if (!closed.empty()) {
        print_failure(job.label, closed);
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
        print_failure(job.label, text::system_error(error));
        return false;
    }
    if (error) {
        print_failure(job.label, text::system_error(error));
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
        print_error(text::stdout_is_input());
        return false;
    }
    if (!job.to_stdout) {
        const output_check c = check_output(job.st, job.out_name.c_str(), inputs, at, false);
        switch (c.refusal) {
        case output_refusal::is_input:
            print_failure(job.out_name, text::output_is_input());
            return false;
        case output_refusal::later_input:
            print_failure(job.label, reason::later_input(job.out_name));
            return false;
        case output_refusal::closed_descriptor:
            print_failure(job.out_name, reason::descriptor_was_closed(c.closed_fd));
            return false;
        case output_refusal::is_standard_output:
        case output_refusal::is_standard_error:
        case output_refusal::none:
            break;
        }
    }
    if (job.expected > max_codes / per_byte(s)) {
        print_failure(job.label, text::too_long_for_wave());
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
        print_failure(job.out_name, errno == EEXIST ? text::output_exists() : text::system_error(errno));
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
    unsigned char header[wave_header_size];
    const int bits = dac_sample_bits(s.out);
    wave_header(header, s.rate, declared, bits);
    write_bytes(job.out, header, sizeof header);
    taken = s.coding->table ? expand_codes(job.in, job.out, table, max_codes, bits / 8)
                            : expand_stepped(job.in, job.out, *s.coding, s.peak, s.out, s.start, max_codes);
    if (std::ferror(job.in.file)) {
        print_failure(job.label, text::system_error(job.in.reason ? job.in.reason : EIO));
        return false;
    }
    if (!job.out.error && taken == max_codes && fill(job.in, 1) > 0) {
        print_failure(job.label, text::too_long_written(max_codes));
        return false;
    }
    return true;
}

// Flushes the output and puts the real sizes into a header that carried a
// guess; false when the header cannot follow.
bool finish_output(expand_job& job, off_t header_at, std::uint32_t declared, std::uint64_t data_bytes)
{
    flush_writer(job.out);
    if (job.to_stdout && !job.out.error && std::fflush(stdout) != 0) {
        job.out.error = true;
        job.out.reason = errno;
    }
    if (job.out.error || data_bytes == declared)
        return true;
    if (header_at >= 0) {
        if (!rewrite_sizes(fileno(job.out.file), header_at, static_cast<std::uint32_t>(data_bytes))) {
            job.out.error = true;
            job.out.reason = errno;
        }
        return true;
    }
    if (!job.known)
        return true;
    // The file changed while it was read, and the header can't follow.
    print_failure(job.label, text::changed_size(job.to_stdout ? std::string("standard output") : job.out_name));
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
    // A FIFO that is its own output is refused as any output that is the
    // input is, before it is opened: no writer would come to end the wait.
    if (!job.to_stdout && std::strcmp(name, "-") != 0 && fifo_is_its_output(name, job.out_name.c_str())) {
        print_failure(job.out_name, text::output_is_input());
        return false;
    }
    if (!open_job_input(job))
        return false;
    if (!open_job_output(job, at, s, inputs)) {
        close_reader(job.in);
        return false;
    }
    const off_t header_at = rewritable_at(fileno(job.out.file));
    // The header needs the data size first: a regular input's, or the
    // sizes of a streamed file, written again at the end where they can be.
    const std::uint64_t sample_bytes = dac_sample_bits(s.out) / 8;
    const std::uint32_t declared =
        job.known ? static_cast<std::uint32_t>(sample_bytes * job.expected * per_byte(s)) : unknown_wave_size;
    std::uint64_t taken = 0;
    bool ok = expand_samples(job, s, table, declared, taken);
    close_reader(job.in);
    ok = finish_output(job, header_at, declared, sample_bytes * taken) && ok;
    if (job.to_stdout) {
        if (job.out.error)
            stdout_failed(job.out.reason);  // reported once, at the end of the run
    } else if (!close_writer(job.out)) {
        print_failure(job.out_name, text::system_error(job.out.reason ? job.out.reason : EIO));
    }
    return ok && !job.out.error;
}

// -t: the decoding table to standard output or to the -o file.
bool write_table(const expand_settings& s)
{
    const std::string name = s.name ? s.name : "kestrel_expand";
    const std::string source = s.coding->table ? table_source(*s.coding, s.peak, s.out, name)
                                               : decoder_source(*s.coding, s.peak, s.out, name);
    // A name for a descriptor closed at start leads to the guard's /dev/null.
    const std::string closed = s.output ? closed_reason(s.output) : std::string();
    if (!closed.empty()) {
        print_failure(s.output, closed);
        return false;
    }
    if (!s.output || std::strcmp(s.output, "-") == 0) {
        wrote_stdout = true;
        std::fputs(source.c_str(), stdout);
        return true;  // checked with the rest of standard output
    }
    std::FILE* f = std::fopen(s.output, "w");
    if (!f) {
        print_failure(s.output, text::system_error(errno));
        return false;
    }
    bool ok = std::fputs(source.c_str(), f) >= 0 && std::fflush(f) == 0;
    int reason = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (!ok)
        print_failure(s.output, text::system_error(reason));
    return ok;
}

// Whether the fault of the command line is a -n refused, whose line says
// all: the usage is not printed after it.
bool name_refused = false;

// Reads the value of option at value into s; an error's text, or empty.
std::string take_option(char option, const char* value, expand_settings& s)
{
    switch (option) {
    case 'l': s.coding = find_codec("linear"); break;
    case 'c':
        s.coding = find_codec(value);
        if (!s.coding)
            return text::unknown_coder(value);
        break;
    case 'S':
        if (!parse_count(value, 88, s.start) && std::strcmp(value, "0") != 0)
            return text::bad_start(value);
        s.start_given = value;
        break;
    case 't': s.table = true; break;
    case 'f': s.force = true; break;
    case 'p': s.peak = option_number("-p", value, true); break;
    case 'r':
        // So that the bytes per second of 16-bit mono fit the header.
        if (!parse_count(value, 2147483647u, s.rate))
            return text::bad_sample_rate(value);
        s.rate_given = true;
        break;
    case 'b':
    case 'L':
        return dac_option(option, value, s.out);
    case 'n':
        name_refused = !c_identifier(value) || reserved_name(value);
        if (!c_identifier(value))
            return text::not_identifier(value);
        if (reserved_name(value))
            return text::reserved_identifier(value);
        s.name = value;
        break;
    default: s.output = value; break;
    }
    return "";
}

// The options; the index of the first input, or -1 after the usage was
// printed (status in status).
// The options that take a value, as letters and as whole words.
const char* const valued_options = "probnLcS";
const std::vector<long_flag> long_options = {{"--levels", 'L'}, {"--start", 'S'}};

int read_command_line(int argc, char** argv, expand_settings& s, int& status)
{
    const option_reading r = read_options(
        argc, argv, "ltf", valued_options, 'h', false,
        [&](char option, const char* value) { return take_option(option, value, s); }, long_options);
    if (print_help_or_version(r, expand_usage)) {
        wrote_stdout = true;
        status = exit_ok;
        return -1;
    }
    const std::string error = option_fault(r);
    if (!error.empty()) {
        status = name_refused && error == r.error ? value_error(error) : usage_error(error);
        return -1;
    }
    return r.first;
}

// The combinations that make no sense; empty when the line is fine.
std::string misuse(const expand_settings& s, int argc, char** argv, int first)
{
    const int inputs = argc - first;
    if (s.out.bits && s.out.levels)
        return text::bits_and_levels();
    if (s.start_given && !s.coding->starts)
        return text::start_without_state(s.coding->name);
    if (s.table)
        return inputs > 0 ? text::table_takes_no_input() : s.rate_given ? text::rate_not_with_table() : "";
    if (s.name)
        return text::name_with_table();
    if (s.force && s.output)
        return text::force_not_with_output();
    if (inputs < 1)
        return text::no_input_file();
    if (s.output && inputs > 1)
        return text::output_takes_one_input();
    for (int k = first; k < argc; ++k)
        if (!s.output && std::strcmp(argv[k], "-") == 0)
            return text::stdin_needs_output();
    return "";
}

int run(int argc, char** argv)
{
    expand_settings s;
    int status = exit_ok;
    const int first = read_command_line(argc, argv, s, status);
    if (first < 0)
        return status;
    const std::string wrong = misuse(s, argc, argv, first);
    if (!wrong.empty())
        return usage_error(wrong);
    if (s.table)
        return write_table(s) ? exit_ok : exit_failed;

    buffers = new stream_buffers;
    input_files names;
    for (int k = first; k < argc; ++k)
        if (std::strcmp(argv[k], "-") != 0)
            note_input(names, argv[k], k);
    // What each code plays: with -b or --levels, through that DAC.
    unsigned char every_code[256];
    for (int c = 0; c < 256; ++c)
        every_code[c] = static_cast<unsigned char>(c);
    expansion samples;
    std::uint32_t state = 0;
    s.coding->decode(*s.coding, every_code, 256, s.peak, s.out, samples.sample, state);
    for (std::int16_t& v : samples.sample)
        v = dac_wave_sample(s.out, v);
    bool failed = false;
    for (int i = first; i < argc; ++i)
        if (!expand_file(argv[i], i, s, samples, names))
            failed = true;
    delete buffers;
    return failed ? exit_failed : exit_ok;
}

}  // namespace

int expand_main(int argc, char** argv)
{
    set_program_name("kestrel-expand");
    guard_standard_descriptors();
    exit_when_out_of_memory(false);
    // A message, or the usage, would be appended to an input's codes:
    // nothing is written.  Standard output is checked for each input that
    // is expanded to it.
    const int first = operands_from(argc, argv, valued_options, 'h', false, long_options);
    if (!standard_streams_clear(std::vector<std::string>(argv + first, argv + argc), nullptr))
        return exit_failed;
    int status = run(argc, argv);
    if (!finish_stdout(wrote_stdout))
        status = exit_failed;
    return status;
}
