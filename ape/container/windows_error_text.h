#pragma once
// The system's text for a Windows error code (what GetLastError returns),
// shared by every Windows seam that names a failure. Windows builds only.
#include <string>

namespace ape {

// One line, without the message's final period or line end; "system error
// N" when the system has no text for it.
std::string WindowsErrorText(unsigned long code);

}  // namespace ape
