// kestrel-expand's own texts: its usage and the reasons it gives.
#include "expand/texts.h"

// Holds the wording of the usage and of the complaints, apart from the code that decides when to
// give them. The functions only build strings; they print nothing and check nothing, and a value
// passed in is shown as it was typed. The defaults named in the usage are plain text, so they must
// be changed along with the code: kestrel_expand, for one, is also compared in table.cpp.
const char* const expand_usage =
    "usage: kestrel-expand [-l | -c coder] [--start n] [-p n] [-b bits | --levels N]\n"
    "                      [-r rate] [-f | -o out.wav] file.bin ...\n"
    "       kestrel-expand -t [-l | -c coder] [-p n] [-b bits | --levels N] [-n name] [-o file]\n"
    "Turns Kestrel code files back into 16-bit mono WAVE files, or, with -t,\n"
    "writes the decoding table a player needs as C source.\n"
    "  -l          the codes are linear offset binary (default: mu-law)\n"
    "  -c coder    the codes' coder: mulaw, linear, pcm8, pcm8s1, pcm8s2, ima4\n"
    "  --start n   ima4: the step index the codes start at (the record's start;\n"
    "              default 0)\n"
    "  -p n        peak level the codes were made with (default 32768)\n"
    "  -r rate     sample rate of the WAVE file in Hz (default 8000)\n"
    "  -o out.wav  output file, - for standard output (one input only);\n"
    "              default: the input's name with .wav appended\n"
    "  -f          let the default output name replace an existing file\n"
    "  -t          write the decoding table instead; it takes no input file\n"
    "  -b bits     unsigned levels for a DAC of 1 to 16 bits; without -t, the WAVE\n"
    "              file holds what that DAC plays (8-bit samples up to 8 bits)\n"
    "  --levels N  levels 0 to N, for a PWM that counts to N; without -t, the\n"
    "              WAVE file holds what that PWM plays\n"
    "  -n name     with -t: the name of the array (default kestrel_expand)\n"
    "  -h          print this help\n"
    "An input named - is standard input; it needs -o.\n";


namespace text {

// The literal is made a std::string first because two char pointers can't be added; value must not
// be null, here and in the functions like it.
std::string bad_sample_rate(const char* value) { return std::string("bad sample rate: ") + value; }
std::string not_identifier(const char* value) { return std::string("not a C identifier: ") + value; }
std::string reserved_identifier(const char* value)
{
    return std::string("a name the table's includes, C or C++ take: ") + value;
}
std::string table_takes_no_input() { return "-t takes no input file"; }
// A table has no header to hold a rate; its comment tells the player how to work it out.
std::string rate_not_with_table() { return "-r does not go with -t"; }
std::string name_with_table() { return "-n goes with -t"; }
std::string force_not_with_output() { return "-f goes with derived output names, not with -o"; }
std::string no_input_file() { return "no input file"; }
std::string output_takes_one_input() { return "-o takes one input only"; }
// The default output name is the input's with .wav added, and standard input has no name to add it
// to.
std::string stdin_needs_output() { return "standard input needs -o"; }
std::string stdout_is_input() { return "standard output is the input file"; }
std::string output_is_input() { return "output file is the input file"; }
// Names no file itself, so it reads as the end of a line that starts with the output's name.
std::string output_exists() { return "exists; give -f to replace it, or -o to name the output"; }
std::string too_long_for_wave() { return "too long for a WAVE file"; }
// The range is that of the IMA ADPCM step index, whose table has 89 steps.
std::string bad_start(const char* value) { return std::string("bad start (0 to 88): ") + value; }
// Names ima4 outright, so another coder with a start state would need this text changed.
std::string start_without_state(const char* coder)
{
    return std::string("--start goes with a coder that starts from a state (ima4), not ") + coder;
}
// Unlike too_long_for_wave, this tells of output already made, and how much of it there is.
std::string too_long_written(std::uint64_t codes)
{
    return "too long for a WAVE file; the first " + std::to_string(codes) + " codes are written";
}
std::string changed_size(const std::string& output)
{
    return "changed size while it was read; the header of " + output + " is wrong";
}

}  // namespace text
