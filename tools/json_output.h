#pragma once
#include <nlohmann/json.hpp>

namespace apetool {

// Writes `value` to standard output, indented, as valid UTF-8 (bytes that
// are not UTF-8, as file names may hold, become U+FFFD). False when the
// output failed.
bool PrintJson(const nlohmann::json& value);

}  // namespace apetool
