#pragma once
#include <string>

namespace apetool {

// Whether `output` may be written for `input` before either is touched:
// "" or the reason it may not (an existing file without force, the input
// itself, a target that cannot take the output).
std::string CheckOutput(const std::string& input, const std::string& output, bool force, bool needsSeek);

}  // namespace apetool
