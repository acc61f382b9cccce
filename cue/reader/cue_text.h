#pragma once
// The bytes of a sheet as the scanner reads them, and the conversions of its
// texts: a UTF-8 byte-order mark is skipped, UTF-16 with a byte-order mark is
// turned into UTF-8; a sheet is UTF-8 when all of it is valid UTF-8, and text
// in the ANSI code page otherwise.
#include <cstddef>
#include <cstdint>
#include <string>

namespace cue {

enum class CueEncoding : int32_t {
  kUtf8,      // valid UTF-8 without a byte-order mark (plain ASCII included)
  kUtf8Bom,   // UTF-8 after a byte-order mark
  kUtf16Le,   // UTF-16 with a little-endian byte-order mark, read as UTF-8
  kUtf16Be,   // UTF-16 with a big-endian byte-order mark, read as UTF-8
  kAnsi,      // anything else: the ANSI code page (Windows-1252 on POSIX)
};

struct CueSheetText {
  std::string bytes;  // what the scanner reads
  CueEncoding encoding = CueEncoding::kUtf8;
  // Whether the texts in `bytes` are UTF-8 (every encoding but kAnsi).
  bool IsUtf8() const { return encoding != CueEncoding::kAnsi; }
};

// Judges the encoding of a sheet's bytes and gives what the scanner reads.
CueSheetText DecodeSheetBytes(const std::string& raw);

const char* CueEncodingName(CueEncoding encoding);

bool IsValidUtf8(const char* text, size_t length);
inline bool IsValidUtf8(const std::string& text) { return IsValidUtf8(text.data(), text.size()); }

// A text of a sheet as UTF-8: as it stands when the sheet is UTF-8,
// converted from the ANSI code page otherwise.
std::string SheetTextToUtf8(const std::string& text, bool sheetIsUtf8);

// Valid UTF-8 as UTF-16 (surrogate pairs above U+FFFF); false for anything
// else.
bool Utf8ToUtf16(const std::string& text, std::u16string* out);
// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace cue
