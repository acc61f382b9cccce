#pragma once
#include <cstdint>

namespace apetool {

// The -j option shared by the commands that spread frames over threads:
// "-jN" or "-j N" at argv[*i]. Returns false when argv[*i] is not -j. When it
// is, advances *i past a separate value, sets *threads, and sets *ok to false
// (after printing a one-line error for `command`) when the count is invalid.
bool ReadThreadOption(const char* command, int argc, char** argv, int* i, int32_t* threads, bool* ok);

}  // namespace apetool
