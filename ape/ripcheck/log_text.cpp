/*
 * Turns the raw bytes of a log into UTF-8 lines. LogLines() settles the encoding first, trying
 * byte-order marks before the zero-byte guess, and then cuts the text at line ends. Blank lines
 * are kept, so a line's index plus one is its number in the log.
 */
#include "ape/ripcheck/log_text.h"

#include <algorithm>
#include <cstdint>

#include "cue/reader/cue_text.h"

namespace ape {
namespace {

std::string Utf16Text(const std::string& bytes, size_t from, bool littleEndian) {
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  // An odd byte left at the end is dropped.
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    wide.push_back(static_cast<char16_t>(littleEndian ? a | (b << 8) : (a << 8) | b));
  }
  return cue::Utf16ToUtf8(wide);
}

// UTF-16 without a mark: English text has a zero byte in every unit.
bool LooksLikeUtf16(const std::string& bytes, size_t zeroAt) {
  // Looks at no more than the first 256 bytes, rounded down to whole units; under 8 bytes is too
  // little to judge by.
  const size_t n = std::min<size_t>(bytes.size() & ~size_t{1}, 256);
  if (n < 8) return false;
  for (size_t i = zeroAt; i < n; i += 2)
    if (bytes[i] != 0) return false;
  return true;
}

}  // namespace

std::vector<std::string> LogLines(const std::string& bytes) {
  std::string text;
  // Past the end this gives 0x100, which no byte can equal, so short input simply fails the mark
  // tests.
  const auto at = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0x100u; };
  if (at(0) == 0xFF && at(1) == 0xFE) {
    text = Utf16Text(bytes, 2, true);
  } else if (at(0) == 0xFE && at(1) == 0xFF) {
    text = Utf16Text(bytes, 2, false);
  } else if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    text = bytes.substr(3);
  } else if (LooksLikeUtf16(bytes, 1)) {
    text = Utf16Text(bytes, 0, true);
  } else if (LooksLikeUtf16(bytes, 0)) {
    text = Utf16Text(bytes, 0, false);
  } else {
    text = bytes;
  }
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF counts as one line end: "a\r\n\r\nb" gives "a", "" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace ape
