#pragma once
// Text from files (a sheet's titles, names, reasons) shown on a terminal:
// control characters would move the cursor, recolour or retitle the
// terminal, so they are shown as escapes instead.
#include <string>

namespace apetool {

// `text` (UTF-8) with each C0 control character, DEL and each C1 control
// character (U+0080 to U+009F) written as "\xNN" or "\u00NN"; a backslash
// stays as it is.
std::string Printable(const std::string& text);

}  // namespace apetool
