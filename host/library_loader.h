#pragma once
// Loading a shared library at run time through the platform's library
// search, and looking up its entry points by name.
#include <string>

namespace host {

using LibraryHandle = void*;

// `name` is the library's Windows file name ("MACDll.dll"); elsewhere the
// platform's form of it is loaded ("libMACDll.so"). nullptr on failure.
LibraryHandle LoadLibraryByName(const char* name);
// Why the last LoadLibraryByName on this thread failed, in the system's words.
std::string LastLibraryError();
void* FindEntryPoint(LibraryHandle library, const char* name);
void ReleaseLibrary(LibraryHandle library);

}  // namespace host
