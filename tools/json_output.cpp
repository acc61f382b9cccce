/*
 * Serialises the whole value in memory first, then writes and flushes it, so buffered write errors
 * are reported too.
 */
#include "tools/json_output.h"

#include <cstdio>
#include <string>

namespace apetool {

bool PrintJson(const nlohmann::json& value) {
  const std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace apetool
