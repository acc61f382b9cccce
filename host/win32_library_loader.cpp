/*
 * Loads a library, looks up its entry points and frees it through the Win32 loader; a null handle
 * finds nothing and frees nothing.
 */
#include <windows.h>

#include "host/library_loader.h"
#include "ape/container/windows_error_text.h"

namespace host {

LibraryHandle LoadLibraryByName(const char* name) {
  return reinterpret_cast<LibraryHandle>(LoadLibraryA(name));
}

// GetLastError is per thread and later calls may overwrite it, so ask directly after the failure.
std::string LastLibraryError() { return ape::WindowsErrorText(GetLastError()); }

void* FindEntryPoint(LibraryHandle library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ReleaseLibrary(LibraryHandle library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace host
