/*
 * Text primitives for the log parsers, working on views into the caller's text without copying it.
 * The number readers build on each other: FirstHex8() and BracketedHex8() cut out a piece for
 * Hex8(), and TrackHeading() relies on Decimal(). Failure is an empty optional, false or npos, so
 * parsers can try one form after another on the same line.
 */
#include "ape/ripcheck/log_words.h"

namespace ape::logwords {
namespace {

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

size_t FindNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (StartsWithNoCase(text.substr(i), word)) return i;
  return std::string_view::npos;
}

// Splits at the first colon, so "Key : a:b" has the value "a:b". The value may be empty, the key
// may not.
bool SplitKeyValue(std::string_view text, std::string_view* key, std::string_view* value) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  *key = Trim(text.substr(0, colon));
  *value = Trim(text.substr(colon + 1));
  return !key->empty();
}

std::optional<uint32_t> Hex8(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return value;
}

std::optional<uint32_t> FirstHex8(std::string_view text) {
  text = Trim(text);
  size_t n = 0;
  while (n < text.size() && !IsSpace(text[n])) ++n;
  return Hex8(text.substr(0, n));
}

std::optional<uint32_t> BracketedHex8(std::string_view text, size_t from, size_t* end) {
  // A bracket holding something else is passed over: in "[ab] [0000001F]" the result is 0x1F. On
  // failure *end is left as it was.
  for (size_t open = text.find('[', from); open != std::string_view::npos; open = text.find('[', open + 1)) {
    const size_t close = text.find(']', open);
    if (close == std::string_view::npos) return std::nullopt;
    if (const auto v = Hex8(Trim(text.substr(open + 1, close - open - 1)))) {
      if (end) *end = close + 1;
      return v;
    }
  }
  return std::nullopt;
}

std::optional<int32_t> Decimal(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Nine digits reach 999999999 at most, so the sum below cannot overflow an int32_t; ten digits
  // are refused whatever their value. A lone sign is refused too.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<int32_t> TrackHeading(std::string_view text) {
  text = Trim(text);
  // The match is case-sensitive and needs a space after the word, so "Tracks 3" is no heading.
  if (text.size() < 6 || text.substr(0, 5) != "Track" || !IsSpace(text[5])) return std::nullopt;
  // Decimal() must use up the rest, so "Track 3 accurately ripped" is refused here and can be read
  // as a summary line. A negative number does get through, so callers check the sign.
  return Decimal(text.substr(5));
}

}  // namespace ape::logwords
