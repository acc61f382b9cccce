/*
 * Judges a target from its stat data alone, opening nothing.
 */
#include "tools/output_check.h"

#include <sys/stat.h>

namespace apetool {

std::string CheckOutput(const std::string& input, const std::string& output, bool force, bool needsSeek) {
  if (output == "-") return "";
  struct stat out {};
  // Any stat failure counts as no existing target.
  if (::stat(output.c_str(), &out) != 0) return "";
#ifndef _WIN32
  struct stat in {};
  // Device and inode also match through links, and force cannot override this.
  if (input != "-" && ::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    return output + " is the input " + input + " itself";
#endif
  if (S_ISREG(out.st_mode) && !force) return output + " already exists; use -f to replace it";
  if (!S_ISREG(out.st_mode) && needsSeek) return output + " is not a regular file";
  return "";
}

}  // namespace apetool
