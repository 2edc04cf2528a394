// The names a bank takes, and the checks that every one is C's and its own.
#include "bank/names.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include <sys/stat.h>

#include "bank/texts.h"
#include "core/diagnostics.h"
#include "emit/c_text.h"

namespace {

// A file name without its extension: what follows its last dot, unless
// that dot begins the name (.wav is a name, not an extension).
std::string stem(const std::string& base)
{
    const std::string::size_type dot = base.rfind('.');
    return dot != std::string::npos && dot > 0 ? base.substr(0, dot) : base;
}

// Letters and digits as they are, each run of anything else one _, none
// at either end: the name follows the prefix and its _, and holds no __.
std::string c_words(const std::string& text)
{
    std::string name;
    for (char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    if (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// The names the sounds' files give: the file name alone, or with -d the
// folders below the deepest folder all the inputs share, and the file name.
std::vector<std::string> sound_names(const bank_options& options, const std::vector<std::string>& inputs)
{
    std::vector<std::vector<std::string>> parts;
    for (const std::string& file : inputs) {
        std::vector<std::string> p;
        std::string::size_type at = 0;
        if (!file.empty() && file[0] == '/')
            p.push_back("/");
        while (at <= file.size()) {
            const std::string::size_type slash = std::min(file.find('/', at), file.size());
            const std::string part = file.substr(at, slash - at);
            if (!part.empty() && part != ".")
                p.push_back(part);
            at = slash + 1;
        }
        parts.push_back(p);
    }
    // How many leading folders every input shares (never its file).
    std::size_t shared = 0;
    if (options.by_path && !parts.empty()) {
        for (bool same = true; same; shared += same) {
            for (const auto& p : parts)
                same = same && shared + 1 < p.size() && p[shared] == parts[0][shared];
        }
    }
    std::vector<std::string> names;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (!options.by_path) {
            names.push_back(sound_name(inputs[k]));
            continue;
        }
        // Only the file's own extension is dropped: a folder's dots are
        // characters like any other (kit.v2/kick gives kit_v2_kick).
        std::string path;
        for (std::size_t i = shared; i + 1 < parts[k].size(); ++i)
            path += parts[k][i] + "_";
        names.push_back(c_words(path + (parts[k].empty() ? "" : stem(parts[k].back()))));
    }
    return names;
}

}  // namespace

std::string sibling_name(const std::string& source, const std::string& extension)
{
    if (source.size() > 2 && source.compare(source.size() - 2, 2, ".c") == 0)
        return source.substr(0, source.size() - 2) + extension;
    return source + extension;
}

std::string header_name(const std::string& source)
{
    return sibling_name(source, ".h");
}

std::string base_name(const std::string& path)
{
    return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

std::string sound_name(const std::string& file)
{
    return c_words(stem(file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1)));
}

std::string prefix_of(const std::string& output)
{
    const std::string name = sound_name(output);
    return !name.empty() && name[0] >= '0' && name[0] <= '9' ? "bank_" + name : name;
}

std::string prefix_fault(const std::string& prefix)
{
    if (prefix.empty() || !c_identifier(prefix.c_str()))
        return "it is no C identifier";
    if (prefix[0] == '_')
        return "it begins with _, and C reserves the names that do at file scope";
    if (prefix.back() == '_')
        return "it ends in _, and the _ after it would make __, which C++ reserves";
    if (reserved_name(prefix))
        return "it is a keyword or a name the compiler or the standard headers take";
    return "";
}

// The prefix as it is, so that two banks whose prefixes differ in case
// only can be included together.
std::string guard_of(const std::string& prefix)
{
    return prefix + "_BANK_H";
}

bool name_sounds(const bank_options& options, const std::vector<std::string>& inputs,
                 std::vector<sound_record>& sounds)
{
    const std::string& p = options.prefix;
    // Each identifier, and what declares it.
    std::map<std::string, std::string> declared = {
        {p + "_index", text::own_name("the enum of the sounds")},
        {p + "_sound", text::own_name("the struct of a sound")},
        {p + "_count", text::own_name("the number of sounds")},
        {p + "_sounds", text::own_name("the table of the sounds")},
        {p + "_expand", text::own_name("the decoding table")},
        {p + "_ima_steps", text::own_name("the step sizes of IMA ADPCM")},
        {guard_of(p), text::own_name("the header's guard")},
        {p + "_names", text::own_name("the names of the files")},
        {p + "_STORAGE", text::own_name("the storage macro")},
        {p + "_READ_SOUND", text::own_name("a read of the storage")},
        {p + "_READ_BYTE", text::own_name("a read of the storage")},
        {p + "_READ_WORD", text::own_name("a read of the storage")},
        {p + "_READ_CODE", text::own_name("a read of the storage")},
        {p + "_CODES_STORAGE", text::own_name("the storage macro")},
        {p + "_FAR", text::own_name("the storage macro")},
        {p + "_far", text::own_name("the codes' far addresses")},
        {p + "_flash_word32", text::own_name("a read of the storage")},
        {p + "_flash_byte", text::own_name("a read of the storage")},
        {p + "_flash_word", text::own_name("a read of the storage")},
        {p + "_flash_copy", text::own_name("a read of the storage")},
        {p + "_sound_at", text::own_name("a sound's record")},
        {p + "_code", text::own_name("a code of a sound")},
        {p + "_level", text::own_name("a code's level")},
        {p + "_level_of", text::own_name("a code's level in a sound's table")},
        {p + "_player", text::own_name("the player's state")},
        {p + "_play", text::own_name("the start of a sound's playing")},
        {p + "_next", text::own_name("the next level a player plays")},
    };
    if (options.fit) {
        declared.emplace(p + "_coded", text::own_name("the next level as coded"));
        declared.emplace(p + "_RESTORE_LEVEL", text::own_name("the macro that plays each sound at its loudness"));
    }
    std::map<std::string, std::string> by_name;  // a sound's name, its file
    const std::vector<std::string> names = sound_names(options, inputs);
    bool ok = true;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::string& file = inputs[k];
        sound_record s;
        s.file = file;
        s.name = p + "_" + names[k];
        sounds.push_back(s);
        // A name that is not there (a glob that matched nothing) makes no
        // sound's name: reading it says so.
        struct stat st;
        if (lstat(file.c_str(), &st) != 0 && errno == ENOENT)
            continue;
        if (names[k].empty()) {
            print_failure(file, text::name_not_c(s.name, false));
            ok = false;
            continue;
        }
        auto [at, fresh] = by_name.emplace(s.name, file);
        if (!fresh) {
            print_error(text::same_name(file, at->second, s.name, !options.by_path));
            ok = false;
            continue;
        }
        for (const std::string& id : {s.name, s.name + "_codes"}) {
            if (!c_identifier(id.c_str()) || reserved_name(id)) {
                print_failure(file, text::name_not_c(id, true));
                ok = false;
                break;
            }
            auto [taken, unique] = declared.emplace(id, text::sound_name_of(file));
            if (!unique) {
                print_failure(file, text::name_taken(id, taken->second));
                ok = false;
                break;
            }
        }
    }
    return ok;
}

