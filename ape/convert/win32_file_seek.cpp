/*
 * Provides 64-bit seeking and file sizes on Windows; the size is -1 for pipes, devices and failed
 * queries.
 */
#include <sys/stat.h>

#include <cstdio>

#include "ape/convert/byte_input.h"

namespace ape {

bool SeekFile64(FILE* file, int64_t offset, int whence) { return ::_fseeki64(file, offset, whence) == 0; }

int64_t RegularFileSize(FILE* file) {
  struct _stat64 st {};
  if (::_fstat64(::_fileno(file), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace ape
