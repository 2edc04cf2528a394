// The bank's files (its source and header, the assembler form, the report
// and previews): their checks, temporary names, the renames as a set, and
// the removal of temporary files when a signal ends the run.
#include "bank/files.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "bank/asm_target.h"
#include "bank/names.h"
#include "core/descriptors.h"
#include "core/files.h"
#include "core/links.h"
#include "bank/parallel.h"
#include "bank/texts.h"
#include "core/diagnostics.h"

namespace {

// ---- What a signal or a run out of memory removes.

// Paths of files that are the run's own until they are in place: the
// temporary files and the backups of a commit, two slots a file.  Plain
// memory, allocated before the handler is set and never moved, for the
// signal handler.
constexpr std::size_t max_path = 4096;
char (*owned)[max_path] = nullptr;
std::size_t owned_slots = 0;

void own(const std::string& path)
{
    for (std::size_t k = 0; k < owned_slots; ++k)
        if (!owned[k][0] && path.size() < max_path) {
            std::memcpy(owned[k], path.c_str(), path.size() + 1);
            return;
        }
}

void disown(const std::string& path)
{
    for (std::size_t k = 0; k < owned_slots; ++k)
        if (owned[k][0] && path == owned[k])
            owned[k][0] = '\0';
}

// The folder the extras go in, when this run made it: removed after the
// files in it, while it is empty.
char made_folder[max_path] = "";

void remove_owned()
{
    for (std::size_t k = 0; k < owned_slots; ++k)
        if (owned[k][0]) {
            unlink(owned[k]);  // async-signal-safe
            owned[k][0] = '\0';
        }
    if (made_folder[0]) {
        rmdir(made_folder);  // async-signal-safe; only while it is empty
        made_folder[0] = '\0';
    }
}

// Every signal whose default action ends the process, so that none ends a
// run with its files left: the real-time signals are added where they are
// counted, below.  SIGKILL cannot be caught.
const int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(__linux__)
    SIGIO, SIGPWR,  // elsewhere SIGIO is ignored by default
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
};

// The set of them all.
sigset_t ending_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals)
        sigaddset(&set, sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        sigaddset(&set, sig);
#endif
    return set;
}

// Removes the run's files, then lets the signal end the program as it
// would have: blocked while its handler runs, it is taken with its default
// action once the handler returns.
void on_signal(int sig)
{
    remove_owned();
    signal(sig, SIG_DFL);
    raise(sig);
}

void catch_ending_signals()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    const sigset_t all = ending_set();
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&all, sig) != 1)
            continue;
        struct sigaction now = {}, before = {};
        if (sigaction(sig, nullptr, &before) != 0)
            continue;  // one the C library keeps for itself
        // Ignored by whoever started the run (nohup), or caught already (a
        // sanitizer's report of a fault): it stays so.
        if ((before.sa_flags & SA_SIGINFO) || before.sa_handler != SIG_DFL)
            continue;
        now.sa_handler = on_signal;
        now.sa_mask = all;
        sigaction(sig, &now, nullptr);
    }
    exit_when_out_of_memory(false, remove_owned);
}

// Holds the ending signals off while the set is renamed: a run ended
// between two renames would leave a mixed set.
struct signals_held {
    sigset_t before;
    signals_held()
    {
        const sigset_t set = ending_set();
        sigprocmask(SIG_BLOCK, &set, &before);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

// Room for the paths of a run of this many files.  A larger set replaces
// the slots with the signals held, the paths owned so far kept.
void make_owned_slots(std::size_t files)
{
    if (owned_slots >= 2 * files)
        return;
    auto* bigger = new char[2 * files][max_path]();
    const signals_held held;
    if (owned_slots > 0)
        std::memcpy(bigger, owned, owned_slots * max_path);
    delete[] owned;
    owned = bigger;
    owned_slots = 2 * files;
}

// ---- Names.


// The file a name leads to through its symbolic links, whether or not it
// exists; empty after too many links.
std::string through_links(const std::string& path)
{
    return follow_links(path, [](const std::string&) { return false; });
}

// A name that can be written in an #include line: no quote, backslash or
// question mark (a trigraph), printable ASCII only.
bool includable(const std::string& name)
{
    for (unsigned char c : name)
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '?' || c == '\'')
            return false;
    return !name.empty();
}

// Checks one of the names and finds its target; false after the
// reason is reported.
// The bank's own four files are named "a bank" in the reasons, the
// report and the previews by what they are.
bool check_target(bank_file& f, const std::string& path, const std::string& what, bool extra,
                  const input_files& inputs, const std::vector<std::string>& names)
{
    f.path = path;
    f.what = what;
    const std::string kind = extra ? what : "";
    const std::string closed = closed_reason(path.c_str());
    if (!closed.empty()) {
        print_failure(path, text::no_bank(closed));
        return false;
    }
    f.target = through_links(path);
    if (f.target.empty()) {
        print_failure(path, text::no_bank(text::system_error(ELOOP)));
        return false;
    }
    if (descriptor_named(path) >= 0 || descriptor_named(f.target) >= 0) {
        print_failure(path, text::names_descriptor(kind));
        return false;
    }
    f.existed = stat(f.target.c_str(), &f.old) == 0;
    if (!f.existed)
        return true;  // a new file, or the target of a dangling link
    if (!S_ISREG(f.old.st_mode)) {
        print_failure(path, text::not_regular_bank(kind));
        return false;
    }
    const struct stat no_input = {};
    const output_check c = check_output(no_input, f.target.c_str(), inputs, 0, false);
    if (c.refusal == output_refusal::later_input) {
        print_failure(path, text::same_as_input(names[static_cast<std::size_t>(c.input_at) - 1]));
        return false;
    }
    return true;
}

// What a file is known by: its device and inode where it exists, and its
// name in its folder (the folder by device and inode where it exists, else
// by its path made whole), so that two names through links or by other
// paths are seen to be one file.
struct file_identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool folder_exists = false;
    dev_t folder_dev = 0;
    ino_t folder_ino = 0;
    std::string name;  // in the folder, or the whole path
};

file_identity identity_of(const bank_file& f)
{
    file_identity id;
    id.exists = f.existed;
    id.dev = f.old.st_dev;
    id.ino = f.old.st_ino;
    struct stat folder;
    if (stat(folder_of(f.target).c_str(), &folder) == 0) {
        id.folder_exists = true;
        id.folder_dev = folder.st_dev;
        id.folder_ino = folder.st_ino;
        id.name = base_name(f.target);
    } else {
        std::error_code error;
        const std::filesystem::path whole = std::filesystem::absolute(f.target, error);
        id.name = (error ? std::filesystem::path(f.target) : whole).lexically_normal().string();
    }
    return id;
}

bool same_file(const file_identity& a, const file_identity& b)
{
    if (a.exists && b.exists && a.dev == b.dev && a.ino == b.ino)
        return true;
    if (a.folder_exists != b.folder_exists || a.name != b.name)
        return false;
    return !a.folder_exists || (a.folder_dev == b.folder_dev && a.folder_ino == b.folder_ino);
}

// Whether two of the files are one: the later would replace the earlier
// (a report named as the bank's header is lost), so the run is refused;
// false after the reason is reported of the later one's name.
bool all_distinct(const std::vector<bank_file*>& files)
{
    std::vector<file_identity> ids;
    for (const bank_file* f : files)
        ids.push_back(identity_of(*f));
    for (std::size_t j = 0; j < files.size(); ++j)
        for (std::size_t i = 0; i < j; ++i)
            if (same_file(ids[i], ids[j])) {
                print_failure(files[j]->path, text::same_file_as(files[j]->what, files[i]->what));
                return false;
            }
    return true;
}

// Opens the temporary file beside the target, with the old file's mode and,
// where this user may, its owner; false after the reason is reported.
bool open_temp(bank_file& f)
{
    // A short name of its own: a target of the longest name a folder takes
    // still has a temporary name beside it.
    const std::string folder = folder_of(f.target);
    std::string pattern = folder + "/.kestrel-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd;
    {
        // Made and owned at once: a signal between the two would leave it.
        const signals_held held;
        fd = mkstemp(name.data());
        if (fd >= 0)
            own(name.data());
    }
    if (fd < 0) {
        print_failure(f.path, text::cannot_make_beside(folder, errno));
        return false;
    }
    f.temp = name.data();
    if (f.existed) {
        if (fchown(fd, f.old.st_uid, f.old.st_gid) != 0) {
            // Not this user's to give: the file is then the user's own.
        }
        fchmod(fd, f.old.st_mode & 07777);
    } else {
        // mkstemp makes the file for its owner alone; it gets the mode any
        // new file would.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    f.file = fdopen(fd, "w");
    if (!f.file) {
        close(fd);
        print_failure(f.path, text::system_error(errno));
        return false;
    }
    return true;
}

bool close_file(bank_file& f)
{
    bool ok = std::fflush(f.file) == 0 && !std::ferror(f.file);
    int error = errno;
    if (std::fclose(f.file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    f.file = nullptr;
    if (!ok)
        print_failure(f.path, text::system_error(error ? error : EIO));
    return ok;
}

// An exclusive lock on a folder, for the renames of one run at a time.
struct folder_lock {
    int fd = -1;
    explicit folder_lock(const std::string& folder)
    {
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            flock(fd, LOCK_EX);  // where locks are not kept, the renames go on unlocked
    }
    ~folder_lock()
    {
        if (fd >= 0)
            close(fd);
    }
};

// A hard link to the old target, to put back; empty when there is none.
std::string keep_old(const bank_file& f)
{
    if (!f.existed)
        return "";
    std::string pattern = folder_of(f.target) + "/.kestrel-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return "";
    close(fd);
    // link() does not replace: the name is taken back from mkstemp first.
    unlink(name.data());
    if (link(f.target.c_str(), name.data()) != 0)
        return "";
    own(name.data());
    return name.data();
}

// Which of the files written have the bytes of their targets, compared in
// parts of a few MiB on threads threads: a report of 1,000 sounds is
// 60 MB, compared in a few ms where one thread takes tens.
std::vector<bool> same_bytes(const std::vector<bank_file*>& files, unsigned threads)
{
    constexpr std::uint64_t part = std::uint64_t{4} << 20;
    struct pair {
        int a = -1, b = -1;
        std::uint64_t size = 0;
        std::atomic<bool> same{false};
    };
    std::vector<pair> pairs(files.size());
    struct piece {
        std::size_t file;
        std::uint64_t at;
    };
    std::vector<piece> pieces;
    for (std::size_t k = 0; k < files.size(); ++k) {
        pair& p = pairs[k];
        p.same = files[k]->compared && files[k]->same;
        if (!files[k]->existed || files[k]->temp.empty() || files[k]->compared)
            continue;
        p.a = open(files[k]->temp.c_str(), O_RDONLY | O_CLOEXEC);
        p.b = p.a < 0 ? -1 : open(files[k]->target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat sa, sb;
        if (p.b < 0 || fstat(p.a, &sa) != 0 || fstat(p.b, &sb) != 0 || !S_ISREG(sb.st_mode) ||
            sa.st_size != sb.st_size)
            continue;
        p.size = static_cast<std::uint64_t>(sa.st_size);
        p.same = true;
        for (std::uint64_t at = 0; at < p.size; at += part)
            pieces.push_back({k, at});
    }
    in_parallel(pieces.size(), threads, [&](std::size_t i) {
        pair& p = pairs[pieces[i].file];
        const std::uint64_t at = pieces[i].at, n = std::min(part, p.size - at);
        if (p.same && !same_range(p.a, at, p.b, at, n))
            p.same = false;
    });
    std::vector<bool> same;
    for (pair& p : pairs) {
        same.push_back(p.same);
        if (p.a >= 0)
            close(p.a);
        if (p.b >= 0)
            close(p.b);
    }
    return same;
}

void forget(const std::string& backup)
{
    if (!backup.empty()) {
        unlink(backup.c_str());
        disown(backup);
    }
}

}  // namespace

std::string folder_of(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

std::vector<bank_file*> files_of(bank_set& pair)
{
    std::vector<bank_file*> files;
    for (bank_file& f : pair.extras)
        files.push_back(&f);
    files.push_back(&pair.header);
    if (pair.with_assembly) {
        files.push_back(&pair.codes);
        files.push_back(&pair.assembly);
    }
    files.push_back(&pair.source);
    return files;
}

// Makes the folder the extras go in where there is none, owned at once
// so that a failed run or a signal removes it again; false after the
// reason is reported, for a name that is not a folder or cannot be made.
bool make_extras_folder(bank_set& pair, const std::string& folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        print_failure(folder, text::no_bank(text::system_error(ENOTDIR)));
        return false;
    }
    // A link to nothing is a name taken: mkdir would say it exists.
    if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        print_failure(folder, text::preview_folder_dangling(link_target(folder)));
        return false;
    }
    if (folder.size() >= max_path) {
        print_failure(folder, text::no_bank(text::system_error(ENAMETOOLONG)));
        return false;
    }
    {
        // Made and owned at once: a signal between the two would leave it.
        const signals_held held;
        if (mkdir(folder.c_str(), 0777) != 0) {
            const int error = errno;
            print_failure(folder, text::no_bank(text::system_error(error)));
            return false;
        }
        std::memcpy(made_folder, folder.c_str(), folder.size() + 1);
    }
    pair.made_folder = folder;
    return true;
}

}  // namespace

bool open_bank_files(bank_set& pair, const std::string& source, const std::string& header,
                     const std::vector<std::string>& inputs, const std::string& assembly,
                     const std::string& codes, const std::vector<extra_name>& extras,
                     const std::string& extras_folder)
{
    // The header is named in the source's #include line.
    const std::string base = base_name(header);
    if (!includable(base)) {
        print_failure(source, text::header_not_includable(base));
        return false;
    }
    input_files named;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        note_input(named, inputs[i].c_str(), static_cast<int>(i) + 1);
    pair.with_assembly = !assembly.empty();
    if (!check_target(pair.source, source, text::bank_source(), false, named, inputs) ||
        !check_target(pair.header, header, text::bank_header(), false, named, inputs))
        return false;
    std::vector<bank_file*> named_order = {&pair.source, &pair.header};
    if (pair.with_assembly) {
        if (!check_target(pair.assembly, assembly, text::bank_assembly(), false, named, inputs) ||
            !check_target(pair.codes, codes, text::bank_codes(), false, named, inputs))
            return false;
        // The codes are named in the assembler source's .incbin line, by
        // their name in the folder of both.
        if (!incbin_quotable(base_name(codes))) {
            print_failure(codes, text::codes_not_includable(base_name(codes)));
            return false;
        }
        named_order.push_back(&pair.assembly);
        named_order.push_back(&pair.codes);
    }
    pair.extras.resize(extras.size());
    for (std::size_t k = 0; k < extras.size(); ++k) {
        if (!check_target(pair.extras[k], extras[k].path, extras[k].what, true, named, inputs))
            return false;
        named_order.push_back(&pair.extras[k]);
    }
    if (!all_distinct(named_order))
        return false;
    make_owned_slots(files_of(pair).size());
    catch_ending_signals();
    if (!extras_folder.empty() && !make_extras_folder(pair, extras_folder))
        return false;
    // The extras are made now, so that no name is taken late, and written
    // one at a time at the end: none stays open meanwhile.
    for (bank_file& f : pair.extras)
        if (!open_temp(f) || !close_file(f)) {
            drop_bank_files(pair);
            return false;
        }
    for (bank_file* f : files_of(pair))
        if (!f->file && f->temp.empty() && !open_temp(*f)) {
            drop_bank_files(pair);
            return false;
        }
    return true;
}

bool commit_bank_files(bank_set& pair, const std::function<bool()>& last)
{
    const std::vector<bank_file*> files = files_of(pair);
    for (bank_file* f : files)
        if (f->file && !close_file(*f)) {
            drop_bank_files(pair);
            return false;
        }
    const signals_held held;
    // One lock per folder, taken in the order of their names, so that two
    // runs never wait on each other.
    std::vector<std::string> folders;
    for (bank_file* f : files)
        folders.push_back(folder_of(f->target));
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::vector<std::unique_ptr<folder_lock>> locks;
    for (const std::string& folder : folders)
        locks.push_back(std::make_unique<folder_lock>(folder));
    if (last && !last()) {
        drop_bank_files(pair);
        return false;
    }

    std::vector<std::string> olds;  // of the files renamed so far
    std::vector<bool> kept;         // left as they were
    // A file whose bytes are those in place stays as it is, its time too,
    // so that a build remakes only what a changed sound changed.
    const std::vector<bool> same = same_bytes(files, pair.jobs);
    // The assembler source includes the codes' file, which a build does not
    // know it depends on: it is written again whenever the codes are.
    bool codes_kept = !pair.with_assembly;
    for (std::size_t k = 0; k < files.size(); ++k)
        codes_kept = codes_kept || (files[k] == &pair.codes && same[k]);
    for (std::size_t k = 0; k < files.size(); ++k) {
        bank_file& f = *files[k];
        kept.push_back(same[k] && (&f != &pair.assembly || codes_kept));
        if (kept.back()) {
            unlink(f.temp.c_str());
            disown(f.temp);
            f.temp.clear();
            olds.push_back("");
            continue;
        }
        olds.push_back(keep_old(f));
        if (std::rename(f.temp.c_str(), f.target.c_str()) == 0) {
            disown(f.temp);
            continue;
        }
        print_failure(f.path, text::system_error(errno));
        forget(olds.back());
        // Those put in place go again: their old files, or none, as before.
        for (std::size_t j = 0; j < k; ++j) {
            if (kept[j])
                continue;
            if (olds[j].empty() || std::rename(olds[j].c_str(), files[j]->target.c_str()) != 0)
                unlink(files[j]->target.c_str());
            disown(olds[j]);
        }
        drop_bank_files(pair);
        return false;
    }
    for (const std::string& old : olds)
        forget(old);
    return true;
}

int unnamed_file(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::FILE* f = std::tmpfile();
    const int copy = f ? fcntl(fileno(f), F_DUPFD_CLOEXEC, 0) : -1;
    if (f)
        std::fclose(f);
    return copy;
}

bool read_at(int fd, char* into, std::size_t n, std::uint64_t at)
{
    for (std::size_t got = 0; got < n;) {
        const ssize_t m = pread(fd, into + got, n - got, static_cast<off_t>(at + got));
        if (m <= 0)
            return false;
        got += static_cast<std::size_t>(m);
    }
    return true;
}

bool same_range(int a, std::uint64_t at_a, int b, std::uint64_t at_b, std::uint64_t n)
{
    constexpr std::size_t block = 1 << 18;
    std::vector<char> x(std::min<std::uint64_t>(n, block)), y(x.size());
    for (std::uint64_t done = 0; done < n;) {
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(block, n - done));
        if (!read_at(a, x.data(), k, at_a + done) || !read_at(b, y.data(), k, at_b + done) ||
            std::memcmp(x.data(), y.data(), k) != 0)
            return false;
        done += k;
    }
    return true;
}

bool open_extra(bank_file& f)
{
    const int fd = open(f.temp.c_str(), O_WRONLY | O_CLOEXEC);
    f.file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!f.file) {
        if (fd >= 0)
            close(fd);
        print_failure(f.path, text::system_error(errno));
        return false;
    }
    return true;
}

bool close_extra(bank_file& f)
{
    return close_file(f);
}

bool write_extra(bank_file& f, const std::string& bytes)
{
    if (!open_extra(f))
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f.file);
    return close_file(f);
}

void drop_bank_files(bank_set& pair)
{
    for (bank_file* f : files_of(pair)) {
        if (f->file)
            std::fclose(f->file);
        f->file = nullptr;
        if (!f->temp.empty()) {
            unlink(f->temp.c_str());
            disown(f->temp);
        }
    }
    if (!pair.made_folder.empty()) {
        const signals_held held;
        rmdir(pair.made_folder.c_str());  // only while it is empty
        made_folder[0] = '\0';
    }
    pair.made_folder.clear();
}
