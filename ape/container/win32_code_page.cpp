// The system ANSI code page through the Win32 converter.
#ifdef _WIN32
#include <windows.h>

#include <climits>
#include <cstring>

#include "ape/container/code_page.h"

namespace ape {

size_t AnsiCodePageToWide(const char* text, WideChar* out, size_t capacity) {
  // The source length is given without the terminator, so the converter never
  // needs room for one; the caller's buffer keeps its own terminator.
  const size_t length = std::strlen(text);
  if (length == 0 || capacity == 0 || length > INT_MAX || capacity > INT_MAX) return 0;
  const int written = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length),
                                          reinterpret_cast<wchar_t*>(out), static_cast<int>(capacity));
  return written > 0 ? static_cast<size_t>(written) : 0;
}

}  // namespace ape
#endif  // _WIN32
