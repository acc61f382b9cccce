// The framework's message channel: one process-wide receiver.
#include "framework/log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
// Passes each message to one receiver shared by all threads: av_log wraps its arguments for
// av_vlog, which calls the installed callback or, when that is null, the default writer.
std::atomic<LogCallback> g_callback{nullptr};
}  // namespace

extern "C" {

void av_log(void* source, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  av_vlog(source, level, format, args);
  va_end(args);
}

void av_vlog(void* source, int level, const char* format, va_list args) {
  if (format == nullptr) return;
  // Loaded once, so the null test and the call see the same pointer.
  LogCallback callback = g_callback.load();
  (callback != nullptr ? callback : av_log_default_callback)(source, level, format, args);
}

void av_log_set_callback(LogCallback callback) { g_callback.store(callback); }

void av_log_default_callback(void*, int level, const char* format, va_list args) {
  // Lower numbers are more severe: 16 and 24 are printed, 32 is dropped.
  if (level > AV_LOG_WARNING) return;
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
  std::fprintf(stderr, "%s\n", line);
}

}  // extern "C"
