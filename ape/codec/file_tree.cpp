/*
 * Turns command operands into a list of input files, walking folders when asked to. CollectInputs
 * passes plain operands through and hands folders to WalkFileTree, whose recursive helper appends
 * files, errors and notes to one shared tree. An unreadable folder adds an error line and the walk
 * goes on with its siblings, so callers must look at the errors as well as the files.
 */
#include "ape/codec/file_tree.h"

#include <algorithm>

#include "ape/codec/batch.h"
#include "ape/codec/file_system.h"

namespace ape {
namespace {

// An empty extension list accepts every name; otherwise one match is enough.
bool Wanted(const std::string& name, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return true;
  return std::any_of(extensions.begin(), extensions.end(),
                     [&name](const std::string& extension) { return HasExtension(name, extension); });
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
#ifdef _WIN32
  if (last == '/' || last == '\\') return folder + name;
#else
  if (last == '/') return folder + name;
#endif
  return folder + "/" + name;
}

// `path` is what gets opened, while `below` is the same folder relative to the top and stays ""
// for the top itself.
void Walk(const std::string& path, const std::string& below, const std::vector<std::string>& extensions,
          FileTree* tree) {
  std::vector<FolderEntry> entries;
  std::string error;
  if (!ListFolder(path, &entries, &error)) {
    tree->errors.push_back(path + ": cannot read the folder: " + error);
    return;
  }
  // ListFolder promises no order, so sorting here is what makes the result repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : entries) {
    if (entry.kind == FolderEntry::Kind::File && Wanted(entry.name, extensions))
      tree->files.push_back({Joined(path, entry.name), below});
  }
  // A second pass, so that a folder's own files all precede those of its sub-folders.
  for (const FolderEntry& entry : entries) {
    const std::string full = Joined(path, entry.name);
    if (entry.kind == FolderEntry::Kind::Folder) {
      // The relative place always uses "/": entry "b" met while below is "a" gives "a/b".
      Walk(full, below.empty() ? entry.name : below + "/" + entry.name, extensions, tree);
    } else if (entry.kind == FolderEntry::Kind::LinkToFolder) {
      tree->notes.push_back(full + ": a link to a folder, not followed");
    } else if (entry.kind == FolderEntry::Kind::Other && entry.name.empty()) {
      tree->notes.push_back(path + ": a name the system code page cannot spell, left out");
    }
  }
}

}  // namespace

FileTree WalkFileTree(const std::string& top, const std::vector<std::string>& extensions) {
  FileTree tree;
  Walk(top, "", extensions, &tree);
  return tree;
}

FileTree CollectInputs(const std::vector<std::string>& operands, bool recursive,
                       const std::vector<std::string>& extensions) {
  FileTree inputs;
  for (const std::string& operand : operands) {
    // "-" is excluded before the folder test, so it stays standard input even if a folder has that
    // name.
    if (recursive && operand != "-" && IsFolder(operand.c_str())) {
      FileTree tree = WalkFileTree(operand, extensions);
      inputs.files.insert(inputs.files.end(), tree.files.begin(), tree.files.end());
      inputs.errors.insert(inputs.errors.end(), tree.errors.begin(), tree.errors.end());
      inputs.notes.insert(inputs.notes.end(), tree.notes.begin(), tree.notes.end());
      // Stays quiet when the walk had errors, because an unreadable folder already explains the
      // lack of files. With .wav and .flac the note ends "no files ending in .wav, .flac in it".
      if (tree.files.empty() && tree.errors.empty()) {
        std::string names;
        for (const std::string& extension : extensions) names += (names.empty() ? "" : ", ") + extension;
        inputs.notes.push_back(operand + ": no files" + (names.empty() ? "" : " ending in " + names) + " in it");
      }
    } else {
      inputs.files.push_back({operand, ""});
    }
  }
  return inputs;
}

}  // namespace ape
