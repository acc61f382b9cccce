/*
 * Loads a shared module with dlopen, looks up its symbols, and takes the running program's
 * directory from /proc/self/exe.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "player/module_loader.h"

namespace player {

void* ModuleOpen(const std::string& path, std::string* error) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr && error != nullptr) {
    // dlerror clears its text once read, so it is called once and kept.
    const char* text = dlerror();
    *error = text != nullptr ? text : "cannot load " + path;
  }
  return module;
}

void* ModuleSymbol(void* module, const char* name) {
  return module != nullptr ? dlsym(module, name) : nullptr;
}

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  // readlink adds no terminator; the returned length bounds the string.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  std::string full(path, size_t(n));
  std::string::size_type slash = full.rfind('/');
  return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

const char* PluginModuleFileName() { return "libapeplugin.so"; }

}  // namespace player
