// The sound bank: each input walked into its values and coded, the bank
// written under temporary names and renamed into place whole.
#include "bank/bank.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bank/asm_target.h"
#include "bank/c_target.h"
#include "bank/files.h"
#include "bank/names.h"
#include "bank/report.h"
#include "bank/sound.h"
#include "bank/summary.h"
#include "bank/texts.h"
#include "core/diagnostics.h"
#include "core/options.h"

namespace {

// What making one sound gives the thread that writes the bank, which
// writes each sound's in the order of the command line.
struct made_sound {
    bool done = false;                 // made, or failed: the pool's lock guards it
    bool made = false;                 // false after the reason was said
    std::string messages;              // its lines of standard error, said when it is written
    std::string array;                 // its codes as a C array (without --asm, a short sound's)
    std::vector<unsigned char> codes;  // its codes (with --asm, or a long sound's)
    bool preview = true;               // false: its preview could not be written
};

// The codes of a sound that the worker writes as C text: a long sound's
// are written as text a block at a time when the bank takes them, not
// held as text six times their size.
constexpr std::size_t text_at_once = std::size_t{1} << 20;

// A sound's preview written into its file; false after the reason is
// said.
bool write_preview_file(bank_file& f, const sound_values& values, const bank_options& options, std::uint32_t rate)
{
    if (!open_extra(f))
        return false;
    if (!write_preview(f.file, values, options, rate)) {
        print_failure(f.path, text::system_error(errno));
        std::fclose(f.file);
        f.file = nullptr;
        return false;
    }
    return close_extra(f);
}

// Makes sound k: its codes as the bank's files take them, its preview
// written into its file and, for a report, its section, written into the
// thread's own file of sections.  What the report and the preview keep of
// it is bounded, whatever its length.
void make_one(made_sound& m, std::size_t k, sound_record& sound, const bank_options& options, sound_buffers& b,
              bool assembly, report_sections* report, section_file& own, bank_file* preview, bool spare)
{
    // The codes of the sounds in flight are held, in memory.
    std::vector<unsigned char> codes;
    sound_values values;
    m.made = make_sound(sound, codes, options, b, report || preview ? &values : nullptr, spare);
    if (!m.made)
        return;
    if (report) {
        sound_view view;
        if (!view_sound(view, values, options, sound.scale, sound.rate)) {
            print_failure(sound.file, text::no_bank(text::system_error(errno)));
            m.made = false;
            return;
        }
        add_section(*report, own, k, report_section(options, summary_row(sound), view));
    }
    if (preview && !write_preview_file(*preview, values, options, sound.rate)) {
        m.made = m.preview = false;
        return;
    }
    values = sound_values{};
    if (assembly || codes.size() > text_at_once)
        m.codes.swap(codes);
    else
        m.array = codes_array(options, sound, codes);
}

// A long sound's codes as C text into the source, a block at a time.
void write_array(std::FILE* out, const bank_options& options, const sound_record& sound,
                 const std::vector<unsigned char>& codes)
{
    std::string text = codes_array_open(options, sound, codes.size());
    for (std::size_t at = 0; at < codes.size(); at += text_at_once / 16) {
        const std::size_t n = std::min(codes.size() - at, text_at_once / 16);
        append_codes(text, at, codes.data() + at, n);
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    }
    std::fputs(codes_array_close(codes.size()).c_str(), out);
}

// A pass over the sounds: what they are made with and what is made.
struct pass_of_sounds {
    const bank_options& options;
    std::vector<sound_record>& sounds;
    report_sections& sections;
    bank_set& files;
    bool assembly, with_report, with_previews;
    bank_file* preview_of(std::size_t k) const
    {
        return with_previews ? &files.extras[k + with_report] : nullptr;
    }
};

// Writes sound k made into the bank's files: its lines of standard error
// first, then its codes; false when it failed, written false too when its
// preview could not be written.
bool write_made(made_sound& m, const pass_of_sounds& pass, std::size_t k, std::uint64_t& offset, bool& written)
{
    bank_set& files = pass.files;
    const bank_options& options = pass.options;
    const sound_record& sound = pass.sounds[k];
    std::fputs(m.messages.c_str(), stderr);
    if (!m.preview)
        written = false;
    if (!m.made)
        return false;
    if (!files.with_assembly) {
        if (m.array.empty())
            write_array(files.source.file, options, sound, m.codes);
        else
            std::fputs(m.array.c_str(), files.source.file);
        return true;
    }
    // The codes into the binary file, and the array's symbol over them.
    if (!m.codes.empty())
        std::fwrite(m.codes.data(), 1, m.codes.size(), files.codes.file);
    std::fputs(asm_entry(sound, base_name(files.codes.path), offset, m.codes.size()).c_str(), files.assembly.file);
    offset += m.codes.size();
    return true;
}

// The memory the sounds in flight may take together, as their estimates
// count it: half the machine's, so that many short sounds are made at once
// and long ones a few at a time.
std::uint64_t memory_for_sounds()
{
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) / 2;
}

// About the most that making a sound holds in memory, from the size of
// its file, counted generously: its codes and, for a sound held whole
// before it is coded, its 16-bit values, more where its rate is raised.
// 0 for a stream, whose size is not known.
std::uint64_t memory_of(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) * 16 : 0;
}

// The sounds of a pass made by worker threads while the calling thread
// writes them in order: at most window sounds are started and not yet
// written, and their estimates stay within memory_for_sounds unless
// one alone is in flight.  An input that is no regular file (a pipe, a
// FIFO, a device) is read only once the one of that kind before it is
// made, in the order of the command line, as one thread reads them.
struct sound_pool {
    std::mutex lock;
    std::condition_variable work;  // a sound may start, or the pass stops
    std::condition_variable done;  // a sound is made
    std::vector<made_sound> made;
    std::vector<std::uint64_t> cost;
    std::vector<std::size_t> stream_before;  // the stream input before each one's (none: its own index)
    std::size_t next = 0;          // the next sound to start
    std::size_t written = 0;       // the sounds written
    std::size_t window = 1;
    std::uint64_t in_flight = 0;   // the estimates of those started and not written
    std::uint64_t memory = 0;
    bool stop = false;
};

bool may_start(const sound_pool& p)
{
    return p.next == p.written ||
           (p.next - p.written < p.window && p.in_flight + p.cost[p.next] <= p.memory);
}

// spare: fewer threads make sounds than the run may use.
void worker(sound_pool& p, const pass_of_sounds& pass, bool spare)
{
    std::unique_ptr<sound_buffers> buffers(new sound_buffers);
    section_file own;
    std::unique_lock<std::mutex> held(p.lock);
    for (;;) {
        p.work.wait(held, [&] { return p.stop || p.next >= p.made.size() || may_start(p); });
        if (p.stop || p.next >= p.made.size())
            return;
        const std::size_t k = p.next++;
        p.in_flight += p.cost[k];
        const std::size_t before = p.stream_before[k];
        if (before != k)
            p.done.wait(held, [&] { return p.made[before].done; });
        made_sound& m = p.made[k];
        const bool stopped = p.stop;
        held.unlock();
        if (!stopped) {
            hold_messages(&m.messages);
            make_one(m, k, pass.sounds[k], pass.options, *buffers, pass.assembly,
                     pass.with_report ? &pass.sections : nullptr, own, pass.preview_of(k), spare);
            hold_messages(nullptr);
        }
        held.lock();
        m.done = true;
        p.done.notify_all();
    }
}

// Makes and writes every sound of a pass, on options.jobs threads; false
// when one failed, written false when the run may not go on.
bool make_and_write(const pass_of_sounds& pass, bool& written)
{
    const std::size_t n = pass.sounds.size();
    std::uint64_t offset = 0;
    bool converted = true;
    // What each input costs, and which are streams; unless -j is given, a
    // thread for every so many bytes of input at most, a stream counted as
    // that many: a thread costs more to set up than a short sound to make.
    constexpr std::uint64_t bytes_a_thread = 256 * 1024;
    std::vector<std::uint64_t> cost;
    std::vector<std::size_t> stream_before;  // the stream input before each one's (none: its own index)
    std::uint64_t bytes = 0;
    std::size_t last_stream = n;
    for (std::size_t k = 0; k < n; ++k) {
        struct stat st;
        const bool known = stat(pass.sounds[k].file.c_str(), &st) == 0;
        cost.push_back(known ? memory_of(st) : 0);
        bytes += known && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : bytes_a_thread;
        const bool stream = known && !S_ISREG(st.st_mode);
        stream_before.push_back(stream && last_stream < n ? last_stream : k);
        if (stream)
            last_stream = k;
    }
    const std::uint64_t most = pass.options.jobs_given ? n : std::max<std::uint64_t>(bytes / bytes_a_thread, 1);
    const std::size_t threads = static_cast<std::size_t>(std::min<std::uint64_t>({pass.options.jobs, n, most}));
    const bool spare = threads < pass.options.jobs;
    if (threads <= 1) {
        std::unique_ptr<sound_buffers> buffers(new sound_buffers);
        section_file own;
        for (std::size_t k = 0; k < n && written; ++k) {
            made_sound m;
            make_one(m, k, pass.sounds[k], pass.options, *buffers, pass.assembly,
                     pass.with_report ? &pass.sections : nullptr, own, pass.preview_of(k), spare);
            converted = write_made(m, pass, k, offset, written) && converted;
        }
        return converted;
    }
    sound_pool p;
    p.made.resize(n);
    p.window = 2 * threads;
    p.memory = memory_for_sounds();
    p.cost.swap(cost);
    p.stream_before.swap(stream_before);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back(worker, std::ref(p), std::cref(pass), spare);
    for (std::size_t k = 0; k < n && written; ++k) {
        made_sound& m = p.made[k];
        {
            std::unique_lock<std::mutex> held(p.lock);
            p.done.wait(held, [&] { return m.done; });
        }
        converted = write_made(m, pass, k, offset, written) && converted;
        // What was written is let go (swapped out and freed: a string
        // assigned an empty one keeps its room), whether it was made kept.
        made_sound gone;
        std::swap(m, gone);
        m.done = true;
        m.made = gone.made;
        std::lock_guard<std::mutex> held(p.lock);
        p.written = k + 1;
        p.in_flight -= p.cost[k];
        p.work.notify_all();
    }
    {
        std::lock_guard<std::mutex> held(p.lock);
        p.stop = true;
        p.work.notify_all();
    }
    for (std::thread& t : workers)
        t.join();
    return converted;
}

// Whether the bank fits --flash; false after the bytes over and the
// largest sounds are named (unless silent).
bool within_budget(const bank_options& options, const std::vector<sound_record>& sounds, bool silent = false)
{
    const flash_use f = flash_of(options, sounds);
    if (options.flash == 0 || f.codes + f.tables <= options.flash)
        return true;
    if (silent)
        return false;
    std::vector<const sound_record*> largest;
    for (const sound_record& s : sounds)
        largest.push_back(&s);
    std::sort(largest.begin(), largest.end(),
              [](const sound_record* a, const sound_record* b) { return a->bytes > b->bytes; });
    std::string names;
    for (std::size_t k = 0; k < largest.size() && k < 3; ++k)
        names += (k ? ", " : "") + largest[k]->file + " (" + std::to_string(largest[k]->bytes) + ")";
    // The table first, so that what to cut can be seen.
    if (!options.quiet) {
        print_bank_report(summary_rows(sounds), f.codes, f.tables, options.flash);
        std::fflush(stdout);
    }
    print_failure(options.output, text::over_budget(f.codes + f.tables, options.flash, names));
    return false;
}

// The table of what each sound became, the flash it takes, and the hint
// when another coder would serve sounds better.
void report(const bank_options& options, const std::vector<sound_record>& sounds)
{
    const flash_use f = flash_of(options, sounds);
    print_bank_report(summary_rows(sounds), f.codes, f.tables, options.flash);
    print_bank_hint(options, sounds);
    // Where the files beside the bank went.
    if (!options.report.empty())
        std::printf("the report: %s\n", options.report.c_str());
    if (!options.preview.empty())
        std::printf("the previews: %s%s, a WAVE file for each sound\n", options.preview.c_str(),
                    options.preview.back() == '/' ? "" : "/");
}

// One pass over the sounds: the bank's files opened, every sound coded
// into them; false after the reasons are reported (the files then
// dropped).  written says whether the run may go on: an extra that could
// not be written ends it.
bool code_sounds(bank_set& files, const bank_options& options, const std::vector<std::string>& inputs,
                 std::vector<sound_record>& sounds, report_sections& sections)
{
    files.jobs = options.jobs;
    const std::string header_path = header_name(options.output);
    const std::string assembly_path = options.assembly ? sibling_name(options.output, ".S") : "";
    const std::string codes_path = options.assembly ? sibling_name(options.output, ".bin") : "";
    // The report, then a preview for each sound, go in place with the bank.
    std::vector<extra_name> extras;
    if (!options.report.empty())
        extras.push_back({options.report, text::report_file()});
    if (!options.preview.empty())
        for (const sound_record& s : sounds)
            extras.push_back({options.preview + "/" + s.name + ".wav", text::preview_of(s.file)});
    if (!open_bank_files(files, options.output, header_path, inputs, assembly_path, codes_path, extras,
                         options.preview)) {
        drop_bank_files(files);
        return false;
    }
    if (files.with_assembly)
        std::fputs(asm_prologue(made_by(options)).c_str(), files.assembly.file);
    std::fprintf(files.source.file, "/* A sound bank, written by\n   %s\n   Do not edit: it is made again from the WAVE files. */\n#include \"%s\"\n",
                 made_by(options).c_str(), base_name(header_path).c_str());
    // Every input that fails is named, not only the first.
    const bool with_report = !options.report.empty(), with_previews = !options.preview.empty();
    if (with_report)
        begin_sections(sections, sounds.size(), folder_of(files.extras[0].temp));
    bool written = true;
    const bool converted =
        make_and_write({options, sounds, sections, files, files.with_assembly, with_report, with_previews}, written);
    if (files.with_assembly)
        std::fputs(asm_epilogue().c_str(), files.assembly.file);
    if (!converted)
        drop_bank_files(files);
    return converted;
}

// -c auto with --flash, for a bank of its best coders of a byte a sample
// that does not fit: the sounds moved to the coder of fewer bits, the one
// that loses least in its SNR first, until the bank fits; false when it
// does not fit even then.
bool move_to_fit(const bank_options& options, std::vector<sound_record>& sounds)
{
    const codec* fewer = nullptr;
    std::size_t at = 0;
    for (std::size_t k = 0; k < codecs().size(); ++k)
        if (!codecs()[k]->table && codecs()[k]->starts && !fewer) {
            fewer = codecs()[k];
            at = k;
        }
    if (!fewer)
        return false;
    // A sound without a figure (silence) loses nothing; an exact one all.
    auto loss = [&](const sound_record& s) {
        const double to = at < s.snrs.size() ? s.snrs[at] : std::nan("");
        return std::isnan(s.snr) || std::isnan(to) || s.snr == to ? 0.0 : s.snr - to;
    };
    std::vector<sound_record*> order;
    for (sound_record& s : sounds)
        order.push_back(&s);
    std::stable_sort(order.begin(), order.end(),
                     [&](const sound_record* a, const sound_record* b) { return loss(*a) < loss(*b); });
    auto fits = [&] {
        const flash_use f = flash_of(options, sounds);
        return f.codes + f.tables <= options.flash;
    };
    std::vector<std::pair<sound_record*, const codec*>> moved;
    for (sound_record* s : order) {
        moved.push_back({s, s->coding});
        s->coding = fewer;
        s->bytes = code_bytes(*fewer, s->samples);
        if (!fits())
            continue;
        // Then each one moved that the bank can take back at its coder of
        // a byte, the one that lost most first: a large sound moved last
        // may have made room for those before it.
        for (std::size_t k = moved.size() - 1; k-- > 0;) {
            sound_record& back = *moved[k].first;
            back.coding = moved[k].second;
            back.bytes = code_bytes(*back.coding, back.samples);
            if (!fits()) {
                back.coding = fewer;
                back.bytes = code_bytes(*fewer, back.samples);
            }
        }
        return true;
    }
    return false;
}

// The report's page as its thread makes it: its head, then either found
// the same as the page in place (as that was when it was compared, which
// the commit checks again under its lock) or written into its temporary
// file, the sections' files then closed, as the kernel frees their pages.
struct page_work {
    bank_file* file = nullptr;
    bool threads = false;   // the run may use more than one
    std::string head;
    bool compared = false;  // with the page in place, as seen
    bool same = false;      // which has its bytes
    struct stat seen = {};
    bool written = false;
    int error = 0;          // errno where it could not be written
};

bool unchanged_since(const bank_file& f, const struct stat& seen)
{
    struct stat now;
    return stat(f.target.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
           now.st_size == seen.st_size && now.st_mtim.tv_sec == seen.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == seen.st_mtim.tv_nsec && now.st_ctim.tv_sec == seen.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
}

// The page into its temporary file; false with w.error set.
bool write_page_file(page_work& w, report_sections& sections)
{
    const int fd = open(w.file->temp.c_str(), O_WRONLY | O_CLOEXEC);
    std::FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!out) {
        w.error = errno;
        if (fd >= 0)
            close(fd);
        return false;
    }
    bool ok = write_report_page(out, w.head, sections);
    w.error = ok ? 0 : errno;
    if (ok && (std::fflush(out) != 0 || std::ferror(out))) {
        ok = false;
        w.error = errno ? errno : EIO;
    }
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        w.error = errno;
    }
    return ok;
}

void make_page(page_work& w, report_sections& sections, const bank_options& options,
               const std::vector<sound_record>& sounds)
{
    const flash_use f = flash_of(options, sounds);
    w.head = report_head(options.command, options, summary_rows(sounds), f.codes, f.tables, f.decoding,
                         bank_hints(options, sounds));
    w.compared = w.file->existed && stat(w.file->target.c_str(), &w.seen) == 0;
    w.same = w.compared && same_page(w.head, sections, w.file->target, options.jobs);
    if (w.same)
        return;
    w.written = write_page_file(w, sections);
    drop_sections(sections);
}

// Under the commit's lock: the page taken as its thread left it, or, where
// the page in place has changed since it was found the same, written now;
// false after the reason is said.
bool take_made_page(page_work& w, report_sections& sections, std::thread& closing)
{
    bank_file& page = *w.file;
    const bool unchanged = w.compared && unchanged_since(page, w.seen);
    if (w.same && !unchanged) {
        w.same = false;
        w.written = write_page_file(w, sections);
    }
    if (w.threads)
        closing = close_later(sections);
    else
        drop_sections(sections);
    if (!w.same && !w.written) {
        print_failure(page.path, text::system_error(w.error));
        return false;
    }
    // What was compared and has not changed since is known; the rest the
    // commit compares.
    page.compared = unchanged;
    page.same = w.same;
    return true;
}

}  // namespace

int write_bank(const bank_options& options, const std::vector<std::string>& inputs)
{
    std::vector<sound_record> sounds;
    if (!name_sounds(options, inputs, sounds)) {
        // Each input is read all the same, so that one run names every
        // input that fails beside every name refused.
        std::unique_ptr<sound_buffers> buffers(new sound_buffers);
        bank_options check = options;
        check.quiet = true;
        check.choose = false;
        for (sound_record& s : sounds) {
            std::vector<unsigned char> codes;
            make_sound(s, codes, check, *buffers);
        }
        return exit_failed;
    }
    bank_set files;
    report_sections sections;
    if (!code_sounds(files, options, inputs, sounds, sections))
        return exit_failed;
    if (options.choose && options.flash && !within_budget(options, sounds, true)) {
        // The sounds read a second time, each with the coder it now has.
        drop_bank_files(files);
        const bool fits = move_to_fit(options, sounds);
        for (sound_record& s : sounds) {
            s.again = true;
            s.forced = s.coding;
        }
        if (!fits) {
            within_budget(options, sounds);
            return exit_failed;
        }
        files = bank_set{};
        if (!code_sounds(files, options, inputs, sounds, sections))
            return exit_failed;
    }
    if (!within_budget(options, sounds)) {
        drop_bank_files(files);
        return exit_failed;
    }
    // The report's page made on a thread of its own (where the run may
    // use more than one) while the bank's tables are written and its files
    // closed; once the folders are locked the page is taken as it is, or
    // written then.
    page_work page;
    std::thread making;
    if (!options.report.empty()) {
        page.file = &files.extras[0];
        page.threads = options.jobs > 1;
        try {
            if (page.threads)
                making = std::thread(make_page, std::ref(page), std::ref(sections), std::cref(options),
                                     std::cref(sounds));
        } catch (const std::system_error&) {
            page.threads = false;
        }
        if (!making.joinable())
            make_page(page, sections, options, sounds);
    }
    std::fputs(source_tables(options, sounds).c_str(), files.source.file);
    std::fputs(header_text(options, sounds).c_str(), files.header.file);
    std::thread closing;
    auto take_page = [&] {
        if (making.joinable())
            making.join();
        return take_made_page(page, sections, closing);
    };
    const bool committed = commit_bank_files(files, page.file ? take_page : std::function<bool()>());
    if (making.joinable())
        making.join();
    if (closing.joinable())
        closing.join();
    if (!committed)
        return exit_failed;
    if (!options.quiet)
        report(options, sounds);
    return exit_ok;
}
