/*
 * Console helpers for POSIX, where command line text is taken as UTF-8 already and streams have no
 * separate text mode to leave.
 */
#include <unistd.h>

#include "ape/codec/console.h"
#include "ape/container/text_convert.h"

namespace ape {

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void SetBinaryMode(FILE* /*stream*/) {}

std::unique_ptr<WideChar[]> CommandLineNameToWide(const char* name) { return Utf8ToWide(name); }

FILE* OpenForReading(const char* name) { return std::fopen(name, "rb"); }

std::string CommandLineTextToUtf8(const char* text) { return text; }

}  // namespace ape
