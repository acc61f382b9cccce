#pragma once
// What the POSIX output files share: path pieces, temporary names, the
// registry of named temporaries.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace ape::output_detail {

inline std::string FailureLine(const std::string& path, const char* what, int err) {
  return path + ": " + what + ": " + std::strerror(err);
}

// The folder of a path ("." for a bare name) and its last component.
inline std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
inline std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden sibling name for `path` that is unlikely to exist:
// "FOLDER/.NAME.XXXXXXXX" (the name shortened to stay within NAME_MAX).
inline std::string TemporarySibling(const std::string& path) {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random(std::random_device{}() ^
                                      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                      (static_cast<uint64_t>(::getpid()) << 32));
  const uint64_t bits = random() ^ counter.fetch_add(1);
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix.push_back(kDigits[(bits >> (6 * i)) % 62]);
  std::string name = NameOf(path);
  if (name.size() > 200) name.resize(200);
  return FolderOf(path) + "/." + name + "." + suffix;
}

// The registry of named temporaries (posix_output_cleanup.cpp): a slot, or
// -1 when the path is not recorded.
int RecordTemporary(const char* path);
void ForgetTemporary(int slot);

// Whether outputs try nameless temporaries first (on by default; the tests
// turn it off to exercise the named ones).
void SetNamelessTemporaries(bool enabled);

}  // namespace ape::output_detail
