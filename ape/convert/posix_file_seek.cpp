/*
 * Seeks stdio files through fseeko and sizes them through fstat, giving -1 for pipes and other
 * non-regular files.
 */
#include <sys/stat.h>

#include <cstdio>

#include "ape/convert/byte_input.h"

namespace ape {

bool SeekFile64(FILE* file, int64_t offset, int whence) {
  return ::fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

int64_t RegularFileSize(FILE* file) {
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace ape
