#pragma once
#include <memory>

#include "ape/container/wide_char.h"

namespace ape {

// Conversions between the system ANSI code page, UTF-8 and UTF-16. Each
// returns a newly allocated, zero-terminated string; the input is unchanged.
// On POSIX, Windows-1252 stands for the system ANSI code page.
std::unique_ptr<WideChar[]> AnsiToWide(const char* text);  // text may be null
std::unique_ptr<WideChar[]> Utf8ToWide(const char* text);
std::unique_ptr<char[]> WideToUtf8(const WideChar* text);
std::unique_ptr<char[]> AnsiToUtf8(const char* text);

}  // namespace ape
