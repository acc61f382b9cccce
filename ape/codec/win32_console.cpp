/*
 * Console and standard stream helpers for Windows, which convert narrow names to wide ones before
 * opening files.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "ape/codec/console.h"
#include "ape/container/text_convert.h"

namespace ape {

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// In text mode the runtime would turn CR LF into LF and stop at a Ctrl-Z byte, which corrupts
// audio data.
void SetBinaryMode(FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

std::unique_ptr<WideChar[]> CommandLineNameToWide(const char* name) { return AnsiToWide(name); }

std::string CommandLineTextToUtf8(const char* text) { return AnsiToUtf8(text).get(); }

FILE* OpenForReading(const char* name) {
  std::unique_ptr<WideChar[]> wide = AnsiToWide(name);
  return _wfopen(reinterpret_cast<const wchar_t*>(wide.get()), L"rb");
}

}  // namespace ape
