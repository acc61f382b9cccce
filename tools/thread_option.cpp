/*
 * Recognises -j in either spelling and steps over its value.
 */
#include "tools/thread_option.h"

#include <cstdio>
#include <cstring>

#include "ape/codec/thread_count.h"

namespace apetool {

bool ReadThreadOption(const char* command, int argc, char** argv, int* i, int32_t* threads, bool* ok) {
  const char* arg = argv[*i];
  if (std::strncmp(arg, "-j", 2) != 0) return false;
  // "-j8" yields "8" in place, "-j 8" moves *i to the next argument, and a final "-j" yields null.
  const char* value = arg[2] != '\0' ? arg + 2 : (*i + 1 < argc ? argv[++*i] : nullptr);
  *threads = ape::ParseThreadCount(value);
  *ok = *threads >= 0;
  if (!*ok) std::fprintf(stderr, "apetool %s: -j takes a thread count from 0 to 256\n", command);
  return true;
}

}  // namespace apetool
