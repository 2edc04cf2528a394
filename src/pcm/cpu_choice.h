// The processor level a run converts with: the best the processor has, or
// the one KESTREL_CPU names (a test and diagnosis aid), the same rule for
// kestrel and kestrel-bank.
#pragma once

#include "pcm/frames.h"

// Sets level; false, with the reason printed, for a KESTREL_CPU that names
// no level or one the processor lacks.
bool choose_cpu_level(cpu_level& level);
