/*
 * Wraps ape::CollectInputs for the commands, printing what the walk reports before handing the
 * tree on.
 */
#include "tools/operand_files.h"

#include <cstdio>

#include "ape/codec/job_result.h"

namespace apetool {

ape::FileTree CollectOperandFiles(const char* command, const std::vector<std::string>& operands,
                                  const CommonOptions& options, const std::vector<std::string>& extensions,
                                  int* status) {
  ape::FileTree tree = ape::CollectInputs(operands, options.recursive, extensions);
  // Errors do not end the run: the files found are still returned. *status is not reset here, so
  // the caller must initialise it.
  for (const std::string& error : tree.errors) {
    std::fprintf(stderr, "apetool %s: %s\n", command, error.c_str());
    *status = ape::kJobError;
  }
  if (!options.quiet) {
    for (const std::string& note : tree.notes) std::fprintf(stderr, "apetool %s: warning: %s\n", command, note.c_str());
  }
  return tree;
}

}  // namespace apetool
