#pragma once
// A command's operands as the files it runs over: folders walked with -r,
// what the walk could not read told as errors and what it passed over as
// warnings (unless -q), each line "apetool COMMAND: ...".
#include <string>
#include <vector>

#include "ape/codec/file_tree.h"
#include "tools/cli_options.h"

namespace apetool {

// Sets *status to kJobError when a folder could not be read.
ape::FileTree CollectOperandFiles(const char* command, const std::vector<std::string>& operands,
                                  const CommonOptions& options, const std::vector<std::string>& extensions,
                                  int* status);

}  // namespace apetool
