/*
 * Converts zero-terminated strings between encodings, treating null as empty. The UTF-8
 * conversions make two passes, one to measure and one to fill, and both must agree on the size of
 * each character. ANSI text reaches UTF-8 by way of UTF-16.
 */
#include "ape/container/text_convert.h"

#include <cstdint>
#include <cstring>

#include "ape/container/code_page.h"

namespace ape {
namespace {
// Bytes spanned by a UTF-8 sequence, judged by its lead byte only.
size_t LeadSpan(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xE0) return 3;
  return 2;
}

// The span of the sequence at `p`, or 0 when the terminator cuts it short;
// a cut sequence is dropped instead of being read past the terminator.
size_t CompleteSpan(const uint8_t* p) {
  const size_t span = LeadSpan(p[0]);
  for (size_t i = 1; i < span; ++i) {
    // Stopping at the first zero keeps later bytes, which may lie outside the string, from being
    // read.
    if (p[i] == 0) return 0;
  }
  return span;
}
}  // namespace

std::unique_ptr<WideChar[]> AnsiToWide(const char* text) {
  const size_t length = text == nullptr ? 0 : std::strlen(text);
  auto wide = std::make_unique<WideChar[]>(length + 1);  // zero-filled
  // The capacity leaves out the last unit, which stays zero and ends the string.
  if (text != nullptr) AnsiCodePageToWide(text, wide.get(), length);
  return wide;
}

std::unique_ptr<WideChar[]> Utf8ToWide(const char* text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text == nullptr ? "" : text);
  size_t count = 0;
  for (const uint8_t* p = bytes; *p != 0;) {
    const size_t span = CompleteSpan(p);
    if (span == 0) break;
    ++count;
    p += span;
  }
  auto wide = std::make_unique<WideChar[]>(count + 1);
  const uint8_t* p = bytes;
  // The count from the first pass ends this one before a cut sequence, so the lead byte alone can
  // give the span here.
  for (size_t i = 0; i < count; ++i) {
    const size_t span = LeadSpan(p[0]);
    uint32_t unit;
    if (span == 1) {
      unit = p[0];
    } else if (span == 3) {
      // The lead's marker bits are shifted above bit 15 and vanish in the cast: E2 82 AC sums to
      // 0xE20AC and is stored as 0x20AC.
      unit = (uint32_t{p[0]} << 12) + (uint32_t{p[1] & 0x3Fu} << 6) + (p[2] & 0x3Fu);
    } else {
      unit = (uint32_t{p[0] & 0x3Fu} << 6) + (p[1] & 0x3Fu);
    }
    wide[i] = static_cast<WideChar>(unit);
    p += span;
  }
  wide[count] = 0;
  return wide;
}

std::unique_ptr<char[]> WideToUtf8(const WideChar* text) {
  static const WideChar kEmpty[1] = {0};
  if (text == nullptr) text = kEmpty;
  size_t bytes = 0;
  for (const WideChar* p = text; *p != 0; ++p) {
    // These sizes must match the branches below, or the fill would overrun the buffer.
    bytes += *p < 0x80 ? 1 : (*p < 0x800 ? 2 : 3);
  }
  auto utf8 = std::make_unique<char[]>(bytes + 1);
  size_t out = 0;
  for (const WideChar* p = text; *p != 0; ++p) {
    const uint32_t c = *p;
    if (c < 0x80) {
      utf8[out++] = static_cast<char>(c);
    } else if (c < 0x800) {
      utf8[out++] = static_cast<char>(0xC0 | (c >> 6));
      utf8[out++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8[out++] = static_cast<char>(0xE0 | (c >> 12));
      utf8[out++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8[out++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  utf8[out] = 0;
  return utf8;
}

std::unique_ptr<char[]> AnsiToUtf8(const char* text) {
  // The temporary wide string lives until the full expression ends, so the pointer stays valid
  // throughout the call.
  return WideToUtf8(AnsiToWide(text).get());
}

}  // namespace ape
