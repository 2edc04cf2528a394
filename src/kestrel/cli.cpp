// kestrel's command line: options, the inputs, their outputs, and the
// console sink that prints the record of the walk.
#include "kestrel/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "codec/code_table.h"
#include "codec/codec.h"
#include "core/descriptors.h"
#include "core/diagnostics.h"
#include "core/files.h"
#include "core/options.h"
#include "core/stream.h"
#include "kestrel/console.h"
#include "pcm/convert.h"
#include "pcm/cpu_choice.h"
#include "wave/refusal.h"
#include "wave/walk.h"

namespace {

// The option values that the conversion reads; they change only between
// inputs, as options are read.
struct run_settings {
    bool invert = false;              // -i: every value is negated
    const codec* coding = codecs()[0];  // -l: linear offset codes
    std::int32_t peak_level = 32768;  // -p: full-scale reference, at least 1
    std::int32_t output_size = 0;     // -s: wanted output bytes per data chunk
    bool verbose = false;             // -v: announce every chunk
    cpu_level level = cpu_level::portable;  // the kernels to convert with
};

// Everything the run allocates, once, before the first input.
struct run_buffers {
    unsigned char frame_buffer[16];   // one sample frame at a time
    code_table table;                 // codes of the current coder and peak level
    stream_buffers streams;
};

// The state of a run, kept from one argument to the next.
struct run_state {
    run_settings settings;
    bool derive_name = true;  // cleared by -o
    std::string name_buffer;  // the -o name, or the name derived for the input
    // The outputs this run has written codes to, by device and inode, and
    // the input that wrote them.
    struct writer_of {
        std::string name;
        std::pair<dev_t, ino_t> file;
    };
    std::map<std::pair<dev_t, ino_t>, writer_of> taken;
    input_files inputs;       // every input of the command line
    int last_input = 0;       // where the last of them stands
    run_buffers* buffers = nullptr;
};

// The output of one input: refused, or opened (not yet truncated).  Prints
// the rest of the "Opening output file" line when refused; false then.
bool open_output(int at, const struct stat& in_st, run_state& run, writer& out, std::string& why)
{
    const char* output = run.name_buffer.c_str();
    // Creating the output would truncate the input itself or an input still
    // to come, or, for a FIFO, feed the program its own output for ever;
    // nor may it take the place of a descriptor that was closed, or mix the
    // codes with the console (a device such as /dev/null there is no file
    // of the user's).
    const output_check c = check_output(in_st, output, run.inputs, at, true);
    switch (c.refusal) {
    case output_refusal::is_input:
        print_output_is_input();
        why = reason::is_the_input(run.name_buffer);
        return false;
    case output_refusal::later_input:
        why = reason::later_input(run.name_buffer);
        break;
    case output_refusal::closed_descriptor:
        why = reason::descriptor_was_closed(c.closed_fd);
        break;
    case output_refusal::is_standard_output:
        why = reason::is_standard_output(run.name_buffer);
        break;
    case output_refusal::is_standard_error:
        why = reason::is_standard_error(run.name_buffer);
        break;
    case output_refusal::none: {
        // An existing output is truncated only once the walk reaches codes
        // to write: an input refused before keeps the old one.
        bool created = false;
        if (open_writer_kept(out, output, c.exists, run.buffers->streams.output,
                             sizeof run.buffers->streams.output, created))
            return true;
        why = reason::cannot_create(run.name_buffer, errno);
        break;
    }
    }
    print_unable_to_open();
    return false;
}

// Closes the output after the walk, and says when a later input's codes
// replace an earlier one's in the same file.
void close_output(const char* name, const struct stat& in_st, writer& out, run_state& run, walk_result& result)
{
    if (!out.taken) {
        drop_writer(out);  // no codes: a file made for them goes again
        return;
    }
    // A failed write has been reported where it was found; one found only
    // now, at the last flush or the close, is reported here.
    const bool reported = out.error;
    if (!close_writer(out) && !reported) {
        print_write_failed();
        failure f;
        f.kind = failure_kind::cannot_write;
        f.error = out.reason;
        fail(result, outcome::fatal, f);
    }
    // Whether named by -o or derived, through any name: the same file.  The
    // same input again is warned of too: the options between may have
    // made other codes of it (-l, -p).
    struct stat st;
    if (stat(run.name_buffer.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const run_state::writer_of now{name, {in_st.st_dev, in_st.st_ino}};
        auto [earlier, fresh] = run.taken.emplace(std::make_pair(st.st_dev, st.st_ino), now);
        if (!fresh)
            print_warning(warning::replaced(run.name_buffer, earlier->second.name, name));
        earlier->second = now;
    }
}

// The walk of one input for the console: its record, and its data chunks
// converted into the output.
struct console_walk {
    const run_settings& settings;
    run_buffers& buffers;
    reader& in;
    writer& out;
};

void print_event(void* context, const walk_report& r)
{
    const run_settings& s = static_cast<console_walk*>(context)->settings;
    switch (r.event) {
    case walk_event::unexpected_end: print_unexpected_end(); break;
    case walk_event::not_riff: print_not_riff(); break;
    case walk_event::unknown_riff_type: print_unknown_riff_type(); break;
    case walk_event::unknown_format: print_unknown_format(); break;
    case walk_event::no_header: print_no_header(); break;
    case walk_event::chunk:
        if (s.verbose)
            print_chunk(r.id, r.size);
        break;
    case walk_event::end_of_file:
        if (s.verbose)
            print_end_of_file();
        break;
    case walk_event::format: print_format(r.format->bits_per_sample, r.format->channels); break;
    case walk_event::write_failed: print_write_failed(); break;
    case walk_event::data_done: print_report(r.peak, s.peak_level, s.coding == find_codec("linear")); break;
    }
}

chunk_result convert_chunk(void* context, reader& in, const data_chunk& chunk, const wave_format& format)
{
    console_walk& w = *static_cast<console_walk*>(context);
    // The first codes are on their way: only now is an old output given up.
    if (!take_writer(w.out))
        return {chunk_end::write_error, 0, 0, 0, w.out.reason};
    chunk_coding coding;
    coding.codes = {w.settings.coding->law, w.settings.peak_level, w.settings.invert};
    coding.factor = averaging_factor(chunk, format, w.settings.output_size, in);
    if (coding.factor == 0) {
        print_warning(warning::stream_not_averaged(in.name));
        coding.factor = 1;
    }
    coding.level = w.settings.level;
    return convert_data_chunk(in, chunk, format, coding, w.buffers.table, w.buffers.frame_buffer, w.out);
}

// Opens one input and its output, walks the input and closes both.  The
// reason for a failure goes to standard error once, at the end.
outcome convert_file(const char* name, int at, run_state& run)
{
    walk_result result;
    auto failed = [&](const std::string& why) {
        print_failure(name, why, false);
        return outcome::failed;
    };
    print_opening_input(name);
    // /dev/stdin with descriptor 0 closed would read the guard's /dev/null.
    const std::string closed = closed_reason(name);
    if (!closed.empty()) {
        print_unable_to_open();
        return failed(closed);
    }
    if (run.derive_name)
        run.name_buffer = derive_output_name(name);
    // A FIFO that is its own output is refused as any output that is the
    // input is, before it is opened: no writer would come to end the wait.
    if (fifo_is_its_output(name, run.name_buffer.c_str())) {
        print_opening_output(run.name_buffer.c_str());
        print_output_is_input();
        return failed(reason::is_the_input(run.name_buffer));
    }
    reader in;
    struct stat in_st;
    int error = 0;
    if (!open_input(in, name, run.buffers->streams.input, sizeof run.buffers->streams.input, in_st, error)) {
        print_unable_to_open();
        return failed(reason::cannot_open(error));
    }
    in.name = name;

    print_opening_output(run.name_buffer.c_str());
    writer out;
    std::string why;
    if (!open_output(at, in_st, run, out, why)) {
        close_reader(in);
        return failed(why);
    }
    print_opened();

    console_walk context{run.settings, *run.buffers, in, out};
    walk_sink sink;
    sink.context = &context;
    sink.report = print_event;
    sink.data = convert_chunk;
    walk_chunks(in, sink, result);
    close_output(name, in_st, out, run, result);
    close_reader(in);
    if (result.result != outcome::ok)
        print_failure(name, reason::of(result.why, name, run.name_buffer),
                      result.result == outcome::fatal && at < run.last_input);
    return result.result;
}

// What --help or --version asks for, where one stands as an option (not
// as the value of -o, -p or -s): the first of them wins.
enum class request { none, help, version };

// Whether an option takes the argument after it as its value.
bool takes_value(const char* arg)
{
    return arg[0] == '-' && arg[1] != '\0' && std::strchr("oOpPsS", arg[1]);
}

request asked(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return request::help;
        if (std::strcmp(argv[i], "--version") == 0)
            return request::version;
        if (takes_value(argv[i]))
            ++i;
    }
    return request::none;
}

// The inputs of the command line: every argument that is not an option or
// an option's value.
input_files inputs_of(int argc, char** argv)
{
    input_files inputs;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            note_input(inputs, argv[i], i);
        else if (takes_value(argv[i]))
            ++i;
    }
    return inputs;
}

// The inputs' names, for the check of standard output and standard error:
// none when --help or --version asks for no conversion.
std::vector<std::string> input_names(int argc, char** argv)
{
    std::vector<std::string> names;
    for (int i = 1; i < argc && asked(argc, argv) == request::none; ++i) {
        if (argv[i][0] != '-')
            names.emplace_back(argv[i]);
        else if (takes_value(argv[i]))
            ++i;
    }
    return names;
}

// Works through one option at argv[i]; i moves past a value it takes.
void take_option(int argc, char** argv, int& i, run_state& run)
{
    const char* arg = argv[i];
    char letter = arg[1];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    switch (letter) {
    case 'I':
        run.settings.invert = true;
        return;
    case 'L':
        run.settings.coding = find_codec("linear");
        return;
    case 'V':
        print_notice();
        run.settings.verbose = true;
        return;
    case 'O':
    case 'P':
    case 'S':
        break;
    default:
        print_unknown_option(arg);
        return;
    }
    // The next argument is the value, whatever it looks like; in last place
    // the option does nothing.
    if (i + 1 >= argc) {
        print_warning(warning::no_value(arg));
        return;
    }
    const char* value = argv[++i];
    if (letter == 'O') {
        run.name_buffer = value;
        run.derive_name = false;
    } else if (letter == 'P') {
        run.settings.peak_level = option_number(arg, value, true);
    } else {
        // Without -s no chunk is averaged, as with -s 0.
        run.settings.output_size = option_number(arg, value, false);
    }
}

int run(int argc, char** argv)
{
    const char* program = argc > 0 && argv[0] ? argv[0] : "kestrel";
    print_banner();
    const request r = asked(argc, argv);
    if (argc < 2 || r == request::help) {
        print_usage(program);
        return argc < 2 ? exit_usage : exit_ok;
    }
    if (r == request::version)
        return exit_ok;

    run_state state;
    if (!choose_cpu_level(state.settings.level))
        return exit_failed;
    state.buffers = new (std::nothrow) run_buffers;
    if (!state.buffers) {
        print_out_of_memory(true);
        return exit_failed;
    }
    state.inputs = inputs_of(argc, argv);
    // Where the last input stands: an option after it applies to nothing
    // (kestrel kick.wav -o kick.bin writes kick.bin from the name alone).
    int& last = state.last_input;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            last = i;
        else if (takes_value(argv[i]))
            ++i;
    }
    bool failed = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            // (One without the value it needs is warned of as such.)
            const bool valued = takes_value(argv[i]);
            if (i > last && last > 0 && (!valued || i + 1 < argc))
                print_warning(warning::after_the_inputs(valued ? std::string(argv[i]) + " " + argv[i + 1] : argv[i]));
            take_option(argc, argv, i, state);
            continue;
        }
        const outcome o = convert_file(argv[i], i, state);
        failed = failed || o != outcome::ok;
        if (o == outcome::fatal)
            break;
    }
    delete state.buffers;
    return failed ? exit_failed : exit_ok;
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

int kestrel_main(int argc, char** argv)
{
    set_program_name("kestrel");
    guard_standard_descriptors();
    exit_when_out_of_memory(true);
    // The console record, or a failed input's line, would be appended to
    // an input: nothing is written, not even the fate of standard output.
    if (!standard_streams_clear(input_names(argc, argv), "the console record"))
        return exit_failed;
    int status = run(argc, argv);
    // The record of the run is its console: losing it fails the run.
    if (!finish_stdout())
        status = exit_failed;
    return status;
}
