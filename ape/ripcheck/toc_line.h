#pragma once
// A row of the table of contents both programs print,
// "  1  |  0:00.00 |  3:23.40 |         0    |    15264": its start sector.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ape {

std::optional<int64_t> TocLineStart(std::string_view line);

}  // namespace ape
