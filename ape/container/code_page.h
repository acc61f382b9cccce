#pragma once
#include <cstddef>

#include "ape/container/wide_char.h"

namespace ape {

// The system ANSI code page seam. Converts the zero-terminated `text` to
// UTF-16, writing at most `capacity` units to `out` (no terminator is
// written). Returns the number of units written.
//
// Windows asks the system (CP_ACP); elsewhere Windows-1252 stands for the
// ANSI code page, so every byte maps to exactly one unit.
size_t AnsiCodePageToWide(const char* text, WideChar* out, size_t capacity);

}  // namespace ape
