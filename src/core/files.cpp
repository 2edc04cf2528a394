// File identity: same files, the inputs of a command line, the output
// check and the opening of an input.
#include "core/files.h"

#include <cerrno>

#include "core/descriptors.h"
#include "core/diagnostics.h"
#include "core/links.h"

// Answers whether names and descriptors reach one file by comparing device and inode, and builds
// on that the checks made around opening inputs and outputs. note_input fills the map in which
// check_output looks for inputs still to come, so those must be noted before an output is checked.
// open_input supplies the stat that check_output takes as in_st.
bool same_inode(const struct stat& a, const struct stat& b)
{
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    // Two nodes of one block device (a loop device under two names) hold
    // the same bytes.
    return S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev;
}

bool is_standard_output(const struct stat& file)
{
    static struct stat out;
    // The first call fixes the answer for the run, so a descriptor 1 redirected afterwards would
    // still be compared as the old file.
    static const bool open = fstat(1, &out) == 0;
    return open && same_inode(file, out);
}

bool is_standard_error(const struct stat& file)
{
    static struct stat err;
    static const bool open = fstat(2, &err) == 0;
    return open && same_inode(file, err);
}

bool fifo_is_its_output(const char* input, const char* output)
{
    struct stat in, out;
    return stat(input, &in) == 0 && S_ISFIFO(in.st_mode) && stat(output, &out) == 0 && same_inode(in, out);
}

bool same_open_file(int fd, int other)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && same_inode(a, b);
}

void note_input(input_files& inputs, const char* name, int at)
{
    struct stat st;
    // A later note overwrites an earlier one: a file noted at 1 and then 4 is kept as 4, so notes
    // must come in command-line order.
    if (stat(name, &st) == 0)
        inputs.last[{st.st_dev, st.st_ino}] = at;
}

std::string input_on_descriptor(int fd, const std::vector<std::string>& names)
{
    struct stat target;
    if (fstat(fd, &target) != 0 || S_ISCHR(target.st_mode))
        return "";
    for (const std::string& name : names) {
        if (name == "-")
            continue;
        int named = -1;
        // The links are walked by name because stat on /dev/stdin shows the file behind descriptor
        // 0, which would then pass for a file named on the command line.
        follow_links(name, [&](const std::string& path) { return (named = descriptor_named(path)) == 0; });
        struct stat st;
        if (named != 0 && stat(name.c_str(), &st) == 0 && same_inode(st, target))
            return name;
    }
    return "";
}

bool standard_streams_clear(const std::vector<std::string>& inputs, const char* stdout_holds)
{
    if (!input_on_descriptor(2, inputs).empty())
        return false;
    const std::string input = stdout_holds ? input_on_descriptor(1, inputs) : std::string();
    if (input.empty())
        return true;
    // Standard error was checked first, so this line cannot land in an input.
    print_failure(input, reason::stdout_is_input(input, stdout_holds));
    return false;
}

bool open_input(reader& r, const char* name, unsigned char* buf, std::size_t cap, struct stat& st,
                int& error)
{
    if (!open_reader(r, name, buf, cap)) {
        error = errno;
        return false;
    }
    // A zeroed stat is no directory, and its inode 0 turns off check_output's comparison with the
    // input itself.
    if (fstat(fileno(r.file), &st) != 0)
        st = {};
    if (S_ISDIR(st.st_mode)) {
        close_reader(r);
        error = EISDIR;
        return false;
    }
    return true;
}

output_check check_output(const struct stat& in_st, const char* name, const input_files& inputs,
                          int at, bool console)
{
    output_check c;
    struct stat out_st;
    c.exists = stat(name, &out_st) == 0;
    c.closed_fd = closed_descriptor_named(name);
    const auto later = c.exists ? inputs.last.find({out_st.st_dev, out_st.st_ino}) : inputs.last.end();
    if (c.exists && in_st.st_ino != 0 && same_inode(in_st, out_st)) {
        c.refusal = output_refusal::is_input;
    } else if (later != inputs.last.end() && later->second > at) {
        // The first reason that holds wins. For an input at 2, an output last named at 5 is
        // refused with input_at 5; one last named at 1 passes this test.
        c.refusal = output_refusal::later_input;
        c.input_at = later->second;
    } else if (c.closed_fd >= 0) {
        c.refusal = output_refusal::closed_descriptor;
    } else if (console && c.exists && !S_ISCHR(out_st.st_mode) && is_standard_output(out_st)) {
        c.refusal = output_refusal::is_standard_output;
    } else if (console && c.exists && !S_ISCHR(out_st.st_mode) && is_standard_error(out_st)) {
        c.refusal = output_refusal::is_standard_error;
    }
    return c;
}
