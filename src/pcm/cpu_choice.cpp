// The processor level of a run, from the processor and KESTREL_CPU.
#include "pcm/cpu_choice.h"

#include <cstdlib>

#include "core/diagnostics.h"

namespace {

std::string bad_level(const char* text)
{
    return "KESTREL_CPU=" + one_line(text) + ": not a processor level (portable, sse41, avx2)";
}

std::string level_missing(const char* text)
{
    return "KESTREL_CPU=" + one_line(text) + ": this processor does not have it";
}

}  // namespace

bool choose_cpu_level(cpu_level& level)
{
    // Set before the variable is read, so level holds the best one even when this returns false.
    level = best_cpu_level();
    const char* asked_for = std::getenv("KESTREL_CPU");
    // An empty variable counts as unset.
    if (!asked_for || !*asked_for)
        return true;
    cpu_level wanted;
    if (!parse_cpu_level(asked_for, wanted)) {
        print_error(bad_level(asked_for));
        return false;
    }
    // Relies on the enumerators rising in capability; a level below the best is accepted.
    if (static_cast<int>(wanted) > static_cast<int>(level)) {
        print_error(level_missing(asked_for));
        return false;
    }
    level = wanted;
    return true;
}
