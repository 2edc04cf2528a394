// The sound bank: each input walked into its values and coded, the bank
// written under temporary names and renamed into place whole.
#include "bank/bank.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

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

// Makes one sound and writes its codes and its preview, and, for a report,
// fills its view; false after the reason is reported, written false too
// when the preview could not be written.  What the report keeps of it is
// bounded, whatever its length.
bool convert_sound(sound_record& sound, const bank_options& options, sound_buffers& b, bank_set& files,
                   std::uint64_t& offset, sound_view* view, bank_file* preview, bool& written)
{
    // The codes of one sound at a time are held, in memory.
    std::vector<unsigned char> codes;
    sound_values values;
    if (!make_sound(sound, codes, options, b, view || preview ? &values : nullptr))
        return false;
    if (view)
        view_sound(*view, values.before, values.clipped, values.decoded, options, sound.scale, sound.rate);
    if (preview && !write_extra(*preview, preview_wave(values.decoded, options, sound.rate))) {
        written = false;
        return false;
    }
    if (!files.with_assembly) {
        std::fputs(codes_array(options, sound, codes).c_str(), files.source.file);
        return true;
    }
    // The codes into the binary file, and the array's symbol over them.
    if (!codes.empty())
        std::fwrite(codes.data(), 1, codes.size(), files.codes.file);
    std::fputs(asm_entry(sound, base_name(files.codes.path), offset, codes.size()).c_str(), files.assembly.file);
    offset += codes.size();
    return true;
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
                 std::vector<sound_record>& sounds, sound_buffers& buffers, std::vector<sound_view>& views)
{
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
    bool converted = true;
    std::uint64_t offset = 0;
    const bool with_report = !options.report.empty(), with_previews = !options.preview.empty();
    views.assign(with_report ? sounds.size() : 0, sound_view{});
    bool written = true;
    for (std::size_t k = 0; k < sounds.size() && written; ++k)
        converted = convert_sound(sounds[k], options, buffers, files, offset, with_report ? &views[k] : nullptr,
                                  with_previews ? &files.extras[k + with_report] : nullptr, written) &&
                    converted;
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

}  // namespace

int write_bank(const bank_options& options, const std::vector<std::string>& inputs)
{
    std::vector<sound_record> sounds;
    std::unique_ptr<sound_buffers> buffers(new sound_buffers);
    if (!name_sounds(options, inputs, sounds)) {
        // Each input is read all the same, so that one run names every
        // input that fails beside every name refused.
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
    std::vector<sound_view> views;
    if (!code_sounds(files, options, inputs, sounds, *buffers, views))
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
        if (!code_sounds(files, options, inputs, sounds, *buffers, views))
            return exit_failed;
    }
    if (!within_budget(options, sounds)) {
        drop_bank_files(files);
        return exit_failed;
    }
    const bool with_report = !options.report.empty();
    std::fputs(source_tables(options, sounds).c_str(), files.source.file);
    std::fputs(header_text(options, sounds).c_str(), files.header.file);
    if (with_report) {
        const flash_use f = flash_of(options, sounds);
        if (!write_extra(files.extras[0], report_page(options.command, options, summary_rows(sounds), views,
                                                      f.codes, f.tables, f.decoding))) {
            drop_bank_files(files);
            return exit_failed;
        }
    }
    if (!commit_bank_files(files))
        return exit_failed;
    if (!options.quiet)
        report(options, sounds);
    return exit_ok;
}
