#pragma once

namespace ape {

// File names and tag field names inside the library are UTF-16 strings.
using WideChar = char16_t;

// Capacity of a file-name buffer in wide characters, terminator included.
constexpr int kMaxPath = 260;

}  // namespace ape
