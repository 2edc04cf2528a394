// Why the walk refused an input, as the reason of its line on standard
// error.
#pragma once

#include <string>

#include "wave/failure.h"

namespace reason {

// What the walk found; output names the output a write failed on.
std::string of(const failure& f, const std::string& input, const std::string& output);

}  // namespace reason
