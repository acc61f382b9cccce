// Byte-order marks, UTF-16 sheets, and the encodings of a sheet's texts.
#include "cue/reader/cue_text.h"

#include "ape/container/text_convert.h"

namespace cue {
namespace {

// Brings a sheet's bytes to a known encoding and converts between UTF-8 and UTF-16.
// DecodeSheetBytes goes by the byte-order mark, or by IsValidUtf8 when there is none. It turns
// UTF-16 into UTF-8 at once but leaves ANSI bytes as they are, for SheetTextToUtf8 to convert.
// NextCodePoint does the decoding for both IsValidUtf8 and Utf8ToUtf16, so the two accept the same
// input.
void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point of the UTF-8 sequence at text[*at], advancing *at past
// it; false for a malformed, overlong, surrogate or cut sequence.
bool NextCodePoint(const unsigned char* text, size_t length, size_t* at, uint32_t* code) {
  // The caller must keep *at below length, since this byte is read unchecked. On failure *at and
  // *code are left as they were.
  const unsigned char lead = text[*at];
  size_t span;
  uint32_t c;
  uint32_t minimum;
  if (lead < 0x80) {
    *code = lead;
    ++*at;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    span = 2, c = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    span = 3, c = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    span = 4, c = lead & 0x07u, minimum = 0x10000;
  } else {
    // Refused as first bytes: 0x80 to 0xBF, which only continue a sequence, 0xC0 and 0xC1, which
    // could only begin overlong forms, and 0xF5 up, which lead past 0x10FFFF.
    return false;
  }
  if (length - *at < span) return false;
  for (size_t i = 1; i < span; ++i) {
    const unsigned char next = text[*at + i];
    if ((next & 0xC0) != 0x80) return false;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (next & 0x3Fu);
  }
  // The minimum catches overlong forms the lead byte lets through: E0 9F BF gives 0x7FF, below
  // 0x800.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
  *code = c;
  *at += span;
  return true;
}

std::string Utf16BytesToUtf8(const std::string& raw, size_t from, bool bigEndian) {
  std::u16string units;
  // `from` must not exceed the size, or this subtraction wraps. Both callers pass 2 after matching
  // a two-byte mark.
  units.reserve((raw.size() - from) / 2);
  for (size_t i = from; i + 1 < raw.size(); i += 2) {
    const auto a = static_cast<unsigned char>(raw[i]);
    const auto b = static_cast<unsigned char>(raw[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  // A last odd byte cannot be a character: it is left out.
  return Utf16ToUtf8(units);
}

}  // namespace

bool IsValidUtf8(const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  uint32_t code;
  // NextCodePoint moves `at` forward itself. Empty text counts as valid.
  for (size_t at = 0; at < length;) {
    if (!NextCodePoint(bytes, length, &at, &code)) return false;
  }
  return true;
}

CueSheetText DecodeSheetBytes(const std::string& raw) {
  CueSheetText sheet;
  auto startsWith = [&](const char* mark, size_t n) { return raw.size() >= n && raw.compare(0, n, mark, n) == 0; };
  if (startsWith("\xEF\xBB\xBF", 3)) {
    sheet.bytes = raw.substr(3);
    // A byte-order mark before text that is not UTF-8 after all: the bytes
    // are read in the ANSI code page like any other sheet.
    sheet.encoding = IsValidUtf8(sheet.bytes) ? CueEncoding::kUtf8Bom : CueEncoding::kAnsi;
  } else if (startsWith("\xFF\xFE", 2)) {
    sheet.bytes = Utf16BytesToUtf8(raw, 2, false);
    // The encoding tells how the sheet was stored; its bytes are UTF-8 by now.
    sheet.encoding = CueEncoding::kUtf16Le;
  } else if (startsWith("\xFE\xFF", 2)) {
    sheet.bytes = Utf16BytesToUtf8(raw, 2, true);
    sheet.encoding = CueEncoding::kUtf16Be;
  } else {
    sheet.bytes = raw;
    // Plain ASCII counts as UTF-8, while a single malformed sequence makes the whole sheet kAnsi.
    sheet.encoding = IsValidUtf8(raw) ? CueEncoding::kUtf8 : CueEncoding::kAnsi;
  }
  return sheet;
}

const char* CueEncodingName(CueEncoding encoding) {
  switch (encoding) {
    case CueEncoding::kUtf8: return "UTF-8";
    case CueEncoding::kUtf8Bom: return "UTF-8 with byte-order mark";
    case CueEncoding::kUtf16Le: return "UTF-16LE";
    case CueEncoding::kUtf16Be: return "UTF-16BE";
    case CueEncoding::kAnsi: return "ANSI code page";
  }
  return "?";
}

std::string SheetTextToUtf8(const std::string& text, bool sheetIsUtf8) {
  // Must be true for UTF-16 sheets too, as DecodeSheetBytes has already converted them.
  if (sheetIsUtf8) return text;
  return std::string(ape::AnsiToUtf8(text.c_str()).get());
}

bool Utf8ToUtf16(const std::string& text, std::u16string* out) {
  out->clear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  uint32_t code;
  for (size_t at = 0; at < text.size();) {
    // On failure *out keeps what was converted before the bad sequence.
    if (!NextCodePoint(bytes, text.size(), &at, &code)) return false;
    if (code >= 0x10000) {
      // For 0x1F600 this leaves 0xF600, whose upper bits give 0xD83D and lower ten 0xDE00.
      code -= 0x10000;
      *out += static_cast<char16_t>(0xD800 + (code >> 10));
      *out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      *out += static_cast<char16_t>(code);
    }
  }
  return true;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner has no UTF-8 form, so the replacement character stands in
      // for it.
      c = 0xFFFD;
    }
    AppendUtf8(c, &out);
  }
  return out;
}

}  // namespace cue
