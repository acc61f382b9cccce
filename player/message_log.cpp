/*
 * Routes framework log messages to the innermost MessageScope open on the logging thread, or to
 * the default callback when there is none. Receive formats and trims each message, and Add sorts
 * it by level into errors or warnings. Failure drains the errors to explain a result, falling back
 * on ResultText.
 */
#include "player/message_log.h"

#include <cstdio>

#include "framework/export.h"
#include "framework/log.h"

namespace player {
namespace {

thread_local MessageScope* t_scope = nullptr;

void Receive(void* source, int level, const char* format, va_list args) {
  if (t_scope == nullptr) {
    av_log_default_callback(source, level, format, args);
    return;
  }
  // Longer messages are cut to 1023 characters.
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) t_scope->Add(level, std::move(text));
}

}  // namespace

MessageScope::MessageScope() : outer_(t_scope) {
  // The receiver hands messages of threads without a scope to the default.
  // Installed for every scope, so that a receiver set meanwhile does not
  // take the player's messages.
  av_log_set_callback(Receive);
  t_scope = this;
}

// Scopes must end in reverse order of opening, on their own thread, or t_scope would point at a
// destroyed one. Receive stays installed.
MessageScope::~MessageScope() { t_scope = outer_; }

void MessageScope::Add(int level, std::string text) {
  // Lower numbers are more severe; anything above AV_LOG_WARNING is dropped.
  if (level <= AV_LOG_ERROR) {
    errors_.push_back(std::move(text));
  } else if (level <= AV_LOG_WARNING) {
    warnings_.push_back(std::move(text));
  }
}

std::string MessageScope::TakeReasons() {
  std::string joined;
  for (const std::string& reason : errors_) joined += (joined.empty() ? "" : "; ") + reason;
  errors_.clear();
  return joined;
}

std::vector<std::string> MessageScope::TakeWarnings() {
  std::vector<std::string> taken;
  taken.swap(warnings_);
  return taken;
}

std::string ResultText(int result) {
  switch (result) {
    case FW_ERROR_NOENT: return "no such file";
    case FW_ERROR_IO: return "input/output error";
    case FW_ERROR_NOMEM: return "out of memory";
    case FW_ERROR_INVAL: return "invalid argument";
    case FW_ERROR_ILSEQ: return "unsupported file type";
    case FW_ERROR_NO_FORMAT: return "not an APE file or CUE sheet";
    case FW_ERROR_NOT_FOUND: return "not registered";
    default: return "failed (result " + std::to_string(result) + ")";
  }
}

std::string Failure(MessageScope& messages, const std::string& what, int result) {
  // Taking the reasons empties the list, so a later failure does not repeat them.
  std::string why = messages.TakeReasons();
  return what + ": " + (why.empty() ? ResultText(result) : why);
}

}  // namespace player
