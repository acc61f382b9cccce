#pragma once
// The few whole-file operations apetool's batches need besides reading and
// writing: sizes for the summaries, the input's time carried over to its
// output, folders for --output-dir and removing an input. Names are as the
// command line gives them.
#include <cstdint>
#include <string>

namespace ape {

// Size of a regular file, or -1.
int64_t RegularFileSize(const char* name);
// Gives `to` the access and modification times of `from` (regular files only).
bool CopyFileTimes(const char* from, const char* to);
// Makes a folder and the folders above it that are missing. "" or an
// error text with the system's reason.
std::string MakeFolders(const std::string& path);
// Whether `path` names something, and whether that is a folder (links
// followed).
bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
// "" or an error text with the system's reason.
std::string RemoveFile(const char* name);

}  // namespace ape
