#pragma once
// The player's side of the message channel: what the formats and codecs
// log on this thread while a scope is open is kept for the player's own
// reports instead of going to standard error.
#include <string>
#include <vector>

namespace player {

class MessageScope {
 public:
  MessageScope();
  ~MessageScope();
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

  // The reasons logged as errors since the last call, joined by "; ";
  // empty when none was logged.
  std::string TakeReasons();
  // The damage logged as warnings since the last call.
  std::vector<std::string> TakeWarnings();

  // Called by the channel's receiver.
  void Add(int level, std::string text);

 private:
  MessageScope* outer_;
  std::vector<std::string> errors_;
  std::vector<std::string> warnings_;
};

// A framework result in words ("no such file", "input/output error").
std::string ResultText(int result);

// "WHAT: WHY", WHY being the logged reasons, else the result in words.
std::string Failure(MessageScope& messages, const std::string& what, int result);

}  // namespace player
