#pragma once
// Force-included into the test programs of the Windows build: the few POSIX
// calls the shared test fixtures use (temporary folders, folder creation,
// the effective user), mapped onto the C runtime of mingw. The library
// itself never sees this header.
#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
// mkdtemp: replaces the trailing XXXXXX and creates the folder.
inline char* mkdtemp(char* pattern) {
  const size_t n = strlen(pattern);
  if (n < 6) return nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    static unsigned counter = 0;
    unsigned v = static_cast<unsigned>(_getpid()) * 7919u + (++counter) * 104729u;
    for (size_t i = n - 6; i < n; ++i) {
      pattern[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[v % 36];
      v /= 36;
    }
    if (_mkdir(pattern) == 0) return pattern;
  }
  return nullptr;
}

// POSIX mkdir takes a mode; Windows folders have none.
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }

// Never root: the tests that depend on it take the ordinary user's path.
inline int geteuid() { return 1; }

inline FILE* popen(const char* command, const char* mode) { return _popen(command, mode); }
inline int pclose(FILE* stream) { return _pclose(stream); }
#endif
#endif
