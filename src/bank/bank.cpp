// The sound bank: each input walked into its values and coded, the bank
// written under temporary names and renamed into place whole.
#include "bank/bank.h"

#include <algorithm>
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
// largest sounds are named.
bool within_budget(const bank_options& options, const std::vector<sound_record>& sounds)
{
    const flash_use f = flash_of(options, sounds);
    if (options.flash == 0 || f.codes + f.tables <= options.flash)
        return true;
    std::vector<const sound_record*> largest;
    for (const sound_record& s : sounds)
        largest.push_back(&s);
    std::sort(largest.begin(), largest.end(),
              [](const sound_record* a, const sound_record* b) { return a->bytes > b->bytes; });
    std::string names;
    for (std::size_t k = 0; k < largest.size() && k < 3; ++k)
        names += (k ? ", " : "") + largest[k]->file + " (" + std::to_string(largest[k]->bytes) + ")";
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
}

}  // namespace

int write_bank(const bank_options& options, const std::vector<std::string>& inputs)
{
    std::vector<sound_record> sounds;
    if (!name_sounds(options, inputs, sounds))
        return exit_failed;
    std::unique_ptr<sound_buffers> buffers(new sound_buffers);
    bank_set files;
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
        return exit_failed;
    }
    if (files.with_assembly)
        std::fputs(asm_prologue(made_by(options)).c_str(), files.assembly.file);
    std::fprintf(files.source.file, "/* A sound bank, written by\n   %s\n   Do not edit: it is made again from the WAVE files. */\n#include \"%s\"\n",
                 made_by(options).c_str(), base_name(header_path).c_str());
    // Every input that fails is named, not only the first.
    bool converted = true;
    std::uint64_t offset = 0;
    const bool with_report = !options.report.empty(), with_previews = !options.preview.empty();
    std::vector<sound_view> views(with_report ? sounds.size() : 0);
    bool written = true;
    for (std::size_t k = 0; k < sounds.size() && written; ++k)
        converted = convert_sound(sounds[k], options, *buffers, files, offset, with_report ? &views[k] : nullptr,
                                  with_previews ? &files.extras[k + with_report] : nullptr, written) &&
                    converted;
    if (files.with_assembly)
        std::fputs(asm_epilogue().c_str(), files.assembly.file);
    if (!converted || !within_budget(options, sounds)) {
        drop_bank_files(files);
        return exit_failed;
    }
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
