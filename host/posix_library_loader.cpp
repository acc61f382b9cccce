#include <dlfcn.h>

#include <string>

#include "host/library_loader.h"

namespace host {

LibraryHandle LoadLibraryByName(const char* name) {
  // "Name.dll" is "libName.so" here, found through the library search path
  // (and the module's own RUNPATH).
  std::string file(name);
  std::string::size_type dot = file.rfind('.');
  if (dot != std::string::npos) file.erase(dot);
  file = "lib" + file + ".so";
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string LastLibraryError() {
  const char* text = dlerror();
  return text != nullptr ? text : "not found";
}

void* FindEntryPoint(LibraryHandle library, const char* name) {
  return library != nullptr ? dlsym(library, name) : nullptr;
}

void ReleaseLibrary(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace host
