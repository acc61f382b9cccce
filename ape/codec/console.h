#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "ape/container/wide_char.h"

namespace ape {

// The platform seam of the whole-file jobs' console side.

// Whether standard error is a terminal (progress is drawn only there).
bool StderrIsTerminal();
// Switches a standard stream to binary (no newline translation).
void SetBinaryMode(FILE* stream);
// A file name as the command line gives it (UTF-8 on POSIX, the system code
// page on Windows) in the library's UTF-16 form.
std::unique_ptr<WideChar[]> CommandLineNameToWide(const char* name);
// Opens a file named as on the command line for binary reading.
FILE* OpenForReading(const char* name);
// Text as the command line gives it (UTF-8 on POSIX, the system code page
// on Windows) as UTF-8.
std::string CommandLineTextToUtf8(const char* text);

}  // namespace ape
