#pragma once
// The files of folder trees, for the commands that take a whole collection
// in one go (-r): every file below a folder with one of a command's
// extensions, in name order, the files of a folder before its sub-folders,
// each with its place relative to the top folder, so that the outputs can
// mirror the tree in another folder. Links to files are taken; links to
// folders are not followed (one may lead back up the tree) and are told.
#include <string>
#include <vector>

namespace ape {

struct TreeFile {
  std::string path;    // as it is opened: "TOP/sub/name.wav"
  std::string folder;  // its folder below TOP: "sub" ("" for TOP itself)
};

struct FileTree {
  std::vector<TreeFile> files;
  // One line each, naming the path: folders that cannot be read (errors),
  // links to folders not followed and names that cannot be spelled (notes).
  std::vector<std::string> errors;
  std::vector<std::string> notes;
};

// The files below `top` whose names end in one of `extensions` (".wav",
// compared without regard to case; none: every file).
FileTree WalkFileTree(const std::string& top, const std::vector<std::string>& extensions);

// A command's operands as its inputs: a file (or "-", or a CUE address) as
// it is; with `recursive`, a folder's files as WalkFileTree finds them.
// Without it a folder is kept as an operand, for the job to refuse.
FileTree CollectInputs(const std::vector<std::string>& operands, bool recursive,
                       const std::vector<std::string>& extensions);

}  // namespace ape
