/*
 * Loads a DLL, looks up its symbols and finds the running program's directory through the ANSI
 * Windows calls.
 */
#include <windows.h>

#include "player/module_loader.h"

namespace player {

void* ModuleOpen(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr && error != nullptr) {
    *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  }
  return reinterpret_cast<void*>(module);
}

void* ModuleSymbol(void* module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

std::string ExecutableDirectory() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut short, so no directory is returned instead of a
  // wrong one.
  if (n == 0 || n >= MAX_PATH) return std::string();
  std::string full(path, n);
  // Either separator may come last, and it stays in the result.
  std::string::size_type slash = full.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

const char* PluginModuleFileName() { return "apeplugin.dll"; }

}  // namespace player
