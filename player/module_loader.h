#pragma once
// The player's seam for loading a plug-in module and finding the directory
// it is installed in.
#include <string>

namespace player {

// Loads the module at `path`; nullptr with a description in *error.
void* ModuleOpen(const std::string& path, std::string* error);
void* ModuleSymbol(void* module, const char* name);
// Directory of the running program, with a trailing separator; empty when
// it cannot be told.
std::string ExecutableDirectory();
// File name of the plug-in module on this platform.
const char* PluginModuleFileName();

}  // namespace player
