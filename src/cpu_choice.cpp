// The processor level of a run, from the processor and KESTREL_CPU.
#include "cpu_choice.h"

#include <cstdlib>

#include "messages.h"

// Takes best_cpu_level() as a ceiling that KESTREL_CPU may lower but not raise; on false, an error
// is printed and level still holds the ceiling.
bool choose_cpu_level(cpu_level& level)
{
    level = best_cpu_level();
    const char* asked_for = std::getenv("KESTREL_CPU");
    // An empty value counts as unset.
    if (!asked_for || !*asked_for)
        return true;
    cpu_level wanted;
    if (!parse_cpu_level(asked_for, wanted)) {
        print_error(reason::bad_cpu_level(asked_for));
        return false;
    }
    // Relies on cpu_level's enumerators ascending in capability.
    if (static_cast<int>(wanted) > static_cast<int>(level)) {
        print_error(reason::cpu_level_missing(asked_for));
        return false;
    }
    level = wanted;
    return true;
}
