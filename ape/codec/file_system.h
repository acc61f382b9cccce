#pragma once
// The few whole-file operations apetool's batches need besides reading and
// writing: sizes for the summaries, the input's time carried over to its
// output, folders for --output-dir, removing an input, and listing a folder
// for a walk through a tree. Names are as the command line gives them.
#include <cstdint>
#include <string>
#include <vector>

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

// Whether the name leads to a folder (links followed).
bool IsFolder(const char* name);
// Whether the name itself is a symbolic link (on Windows, any reparse
// point: a symbolic link or a junction), whatever it leads to.
bool IsSymbolicLink(const std::string& path);

// One entry of a folder: its name, and what it is. A symbolic link is
// judged by what it leads to, but a link to a folder is told apart, so
// that a walk need not follow it (it may lead back up the tree).
struct FolderEntry {
  enum class Kind { File, Folder, LinkToFolder, Other };
  std::string name;
  Kind kind = Kind::Other;
};

// The entries of a folder without "." and "..", in no particular order.
// False with the system's reason in *error when it cannot be read.
bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* error);

}  // namespace ape
