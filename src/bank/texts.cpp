// kestrel-bank's own texts: its usage, the reasons it gives and its
// warnings.
#include "bank/texts.h"

#include <cstring>

#include "core/diagnostics.h"

// Holds the usage as one literal and builds each message as a new string from its arguments;
// nothing here prints or ends the run. Messages that stop the whole bank pass through no_bank,
// which adds the common ending. Some functions return a noun phrase instead of a sentence, such as
// bank_source or own_name, and those are made to be passed as arguments to same_file_as or
// name_taken. A caller must therefore hand over phrases that read well in the middle of a
// sentence.
const char* const bank_usage =
    "usage: kestrel-bank [-l | -c coder] [-i] [-p n | -f] [-s m | -r rate] [-b bits | --levels N] [-n prefix]\n"
    "                    [-d] [-q] [--asm] [--flash bytes] [--search n] [--report page.html] [--preview dir]\n"
    "                    [-j N] -o bank.c file.wav ...\n"
    "Converts WAVE files as kestrel does and writes them, with the decoding table,\n"
    "as one C source (bank.c) and its header (bank.h) for firmware, and prints\n"
    "what each sound became.\n"
    "  -l          linear offset-binary codes instead of mu-law (-c linear)\n"
    "  -c coder    mulaw (the default), linear, pcm8 (rounded to the DAC's levels),\n"
    "              pcm8s1 or pcm8s2 (the same, noise shaped), ima4 (4-bit IMA\n"
    "              ADPCM: half the bytes), or auto: for each sound the coder of a\n"
    "              byte that plays it best, and with --flash, ima4 for the sounds\n"
    "              that lose least by it until the bank fits\n"
    "  -i          invert the waveform\n"
    "  -p n        peak level (default 32768), read as kestrel reads it\n"
    "  -f          fit each sound to the codes: its peak level is its own peak\n"
    "  -s m        wanted size of each sound's codes, as kestrel -s\n"
    "  -r rate     resample every sound to this rate in Hz (libsoxr)\n"
    "  -b bits     decoding table for a DAC of 1 to 16 bits (default: signed samples)\n"
    "  --levels N  decoding table of levels 0 to N, for a PWM that counts to N\n"
    "  --flash B   fail, writing nothing, when codes and tables take more than B bytes\n"
    "  --search n  how far ima4's encoder searches: 0 (the default) to 6, each\n"
    "              step about twice the time\n"
    "  -n prefix   the first part of every name (default: from -o)\n"
    "  -d          name each sound by its folders too, below those all inputs share\n"
    "  -a, --asm   the codes in bank.bin, included by bank.S with .incbin (GNU as)\n"
    "  -o bank.c   the source to write; the header is named after it\n"
    "  --report F  also write F, one HTML page that shows and plays every sound\n"
    "              before coding and as the chip plays it\n"
    "  --preview D also write D/NAME.wav for each sound: what the chip plays\n"
    "  -q          print nothing on standard output\n"
    "  -j N        make N sounds at once (default: one a processor); the bank is\n"
    "              the same for any N\n"
    "  -h          print this help\n";


namespace text {

// The literal is made a std::string first, because two character pointers cannot be added; value
// must not be null, here and in the functions like it.
std::string bad_budget(const char* value) { return std::string("bad flash budget in bytes: ") + value; }
std::string bad_search(const char* value) { return std::string("bad search (0 to 6): ") + value; }
std::string bad_jobs(const char* value) { return std::string("bad number of threads (1 to 4096): ") + value; }
std::string over_budget(std::uint64_t used, std::uint64_t budget, const std::string& largest)
{
    // The difference is unsigned, so used must exceed budget or it wraps to a huge number. With
    // 70000 used and a budget of 65536 the text says 4464 over.
    return no_bank("codes and tables take " + std::to_string(used) + " bytes of flash, " +
                   std::to_string(used - budget) + " over the budget of " + std::to_string(budget) +
                   "; the largest sounds: " + largest);
}

// The reason comes without a final stop or line break, since the ending is joined to it by a
// semicolon. Passing a text through here twice would repeat the ending.
std::string no_bank(const std::string& reason) { return reason + "; no bank is written"; }
std::string bad_rate(const char* value) { return std::string("bad playback rate: ") + value; }
std::string bad_prefix(const char* value, const std::string& why)
{
    // The reason why goes between a colon and a semicolon, so it should be a short clause without
    // its own punctuation at the end.
    return std::string("not a prefix C can take: ") + value + ": " + why + "; give -n another";
}
std::string no_bank_source() { return "-o names the bank's source"; }
std::string no_wave_file() { return "no WAVE file"; }
std::string no_such_file() { return "no such file"; }
std::string empty_folder() { return no_bank("a folder with no WAVE file (NAME.wav) in it"); }
std::string peak_and_fit() { return "-p and -f do not go together"; }
std::string size_and_rate() { return "-s and -r do not go together"; }
std::string no_prefix_from(const std::string& output)
{
    return "the name of " + output + " makes no prefix C can take; name the bank otherwise, or give -n";
}
std::string names_descriptor(const std::string& what)
{
    // The bank's own files need no name in the sentence, while an extra one is named by the phrase
    // passed in, as report_file gives it.
    if (what.empty())
        return no_bank("names a descriptor, but a bank is two files, its source and its header: name a file");
    return no_bank("names a descriptor, but " + what +
                   " is written under a temporary name and put in place with the bank: name a file");
}
std::string bank_source() { return "the bank's source"; }
std::string bank_header() { return "the bank's header"; }
std::string bank_assembly() { return "the bank's assembler source"; }
std::string bank_codes() { return "the bank's codes"; }
std::string report_file() { return "the report"; }
std::string preview_of(const std::string& input) { return "the preview of " + input; }
std::string same_file_as(const std::string& what, const std::string& other)
{
    // With report_file and bank_header as arguments this reads "the report is also the bank's
    // header: one would replace the other; no bank is written".
    return no_bank(what + " is also " + other + ": one would replace the other");
}
std::string preview_folder_dangling(const std::string& target)
{
    return no_bank("the preview folder is a symbolic link to " + target +
                   ", which is not there: make that folder, or name another");
}
std::string empty_report() { return "--report is given an empty name: name the report's file"; }
std::string empty_preview() { return "--preview is given an empty name: name the preview folder"; }
std::string cannot_make_beside(const std::string& folder, int error)
{
    // The error number is passed in instead of read from errno here, where building the strings
    // could have changed it. The text strerror returns may be overwritten by a later call, and is
    // copied into the result at once.
    return no_bank("cannot make a file in its folder " + folder + ": " + std::strerror(error));
}
std::string header_not_includable(const std::string& header)
{
    return no_bank("its header's name " + header + " cannot be written in an #include line; name the bank otherwise");
}
std::string codes_not_includable(const std::string& name)
{
    return no_bank("its name " + name + " cannot be written in an .incbin line; name the bank otherwise");
}
std::string not_regular_bank(const std::string& what)
{
    // Both branches of the choice must have one type, hence the std::string around the literal;
    // the empty case reads "a bank is written only as one".
    return no_bank("not a regular file: " + (what.empty() ? std::string("a bank") : what) + " is written only as one");
}
std::string same_as_input(const std::string& input) { return no_bank("the same file as the input " + input); }
std::string rate_too_far(std::uint32_t from, std::uint32_t to, std::uint32_t max_rise)
{
    // A rate of 0 is told apart first, since a multiple of 0 Hz would make no sense to the reader.
    // Otherwise the limit is quoted from max_rise, so the text follows the caller's check.
    if (from == 0)
        return "a sample rate of 0 Hz: there is no rate to resample from";
    return "a sample rate of " + std::to_string(from) + " Hz: " + std::to_string(to) +
           " Hz is more than " + std::to_string(max_rise) + " times that";
}
std::string rate_falls_too_far(std::uint32_t from, std::uint32_t to, std::uint64_t max_fall, const std::string& file)
{
    // The rate suggested is half the largest the limit allows, which leaves room below it: for
    // 8000 Hz and a limit of 100 times, 400000 Hz. max_fall is 64 bits wide, so the product is
    // worked out in 64 bits and does not wrap at 32.
    return "a sample rate of " + std::to_string(from) + " Hz, more than " + std::to_string(max_fall) + " times " +
           std::to_string(to) + " Hz; resample it first: sox " + shell_word(file, true) + " -r " +
           std::to_string(to * max_fall / 2) + " lower.wav";
}

std::string no_rate(std::uint32_t input_rate)
{
    // Two causes end in a rate of 0: the file says so, or the averaging rounds it down, as 1 Hz
    // averaged by 3 does. The second text is right only when the caller found the resulting rate
    // to be 0.
    if (input_rate == 0)
        return "a sample rate of 0 Hz, which no player can play at; give -r the rate to play it at";
    return "a sample rate of " + std::to_string(input_rate) +
           " Hz, which its averaging brings to 0 Hz; give -r the rate to play it at";
}

std::string chunks_differ(std::uint32_t rate, std::int64_t factor, std::uint32_t other_rate, std::int64_t other_factor)
{
    // A factor of 1 averages nothing and is not mentioned. For 44100 and 2 this gives "44100 Hz
    // averaged by 2", so two chunks with equal input rates can still be seen to differ.
    const auto at = [](std::uint32_t r, std::int64_t f) {
        return std::to_string(r) + " Hz" + (f > 1 ? " averaged by " + std::to_string(f) : std::string());
    };
    return "its data chunks play at different rates (" + at(rate, factor) + ", " + at(other_rate, other_factor) +
           ") under the one rate a sound records; give -r to bring them to one";
}
std::string resampler_failed(const std::string& why)
{
    return "the resampler failed: " + why;
}
std::string name_not_c(const std::string& id, bool with_prefix)
{
    // Another prefix is offered only when it could help, which the caller tells by with_prefix.
    return "the name " + id + " is not one C can take; rename the file" +
           (with_prefix ? ", or give -n another prefix" : "");
}
std::string own_name(const std::string& what)
{
    return "the bank's own name for " + what;
}
std::string sound_name_of(const std::string& file)
{
    return "a name made from " + file;
}
std::string name_taken(const std::string& id, const std::string& by)
{
    // The phrase by comes from own_name or sound_name_of: "the name x is already a name made from
    // x.wav; rename the file".
    return "the name " + id + " is already " + by + "; rename the file";
}
std::string same_name(const std::string& file, const std::string& other, const std::string& name,
                      bool suggest_folders)
{
    // Both files are named because either can be renamed. The -d advice is left to the caller, who
    // can withhold it where folders would not help.
    return file + " and " + other + " both make the name " + name + "; rename one of them" +
           (suggest_folders ? ", or give -d to name the sounds by their folders too" : "");
}


}  // namespace text

namespace warning {

std::string rate_raised(const std::string& input, std::uint32_t from, std::uint32_t to)
{
    // Unlike the reasons above, this starts with the input's name and has no ending from no_bank,
    // as it is a warning and not a refusal.
    return input + ": " + std::to_string(from) + " Hz raised to " + std::to_string(to) +
           " Hz: more bytes, no more sound";
}

}  // namespace warning
