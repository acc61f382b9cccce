// Reading a sheet: its bytes decoded, scanned and parsed into a document.
#include "cue/reader/cue_document.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <vector>

#include "cue/reader/cue_scanner.h"
#include "cue/reader/cue_sheet_builder.h"
#include "cue/reader/cue_strict_grammar.h"

int cue_yyparse();

namespace cue {
namespace {

// No-break spaces (U+00A0: C2 A0 in UTF-8, A0 in the ANSI code page) outside
// quotes become blanks: sheets copied from web pages are indented with them.
// Quotes run as the scanner runs them: to the next quote on the line.
void BlankNoBreakSpaces(std::string* text, bool utf8, bool loneCrEndsLine) {
  bool quoted = false;
  std::string& t = *text;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '\n' || (c == '\r' && (loneCrEndsLine || (i + 1 < t.size() && t[i + 1] == '\n')))) {
      quoted = false;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && utf8 && c == '\xC2' && i + 1 < t.size() && t[i + 1] == '\xA0') {
      t[i] = ' ';
      t[++i] = ' ';
    } else if (!quoted && !utf8 && c == '\xA0') {
      t[i] = ' ';
    }
  }
}

// The text of each line as the scanner will count them, without line ends.
std::vector<std::string_view> Lines(const std::string& text, bool loneCrEndsLine) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (loneCrEndsLine || (i + 1 < text.size() && text[i + 1] == '\n')))) {
      lines.emplace_back(text.data() + start, i - start);
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  lines.emplace_back(text.data() + start, text.size() - start);
  return lines;
}

}  // namespace

std::unique_lock<std::recursive_mutex> LockCueReader() {
  static std::recursive_mutex mutex;
  return std::unique_lock<std::recursive_mutex>(mutex);
}

CueDocument ReadCueDocument(const std::string& bytes, const std::string& name, bool embedded) {
  CueDocument document;
  document.name = name;
  document.embedded = embedded;
  if (bytes.size() > kMaxCueSheetBytes) {
    document.refused = true;
    document.error = {0, "the sheet is larger than 1 MiB"};
    return document;
  }
  CueSheetText text = DecodeSheetBytes(bytes);
  document.encoding = text.encoding;
  document.utf8 = text.IsUtf8();
  // The strict grammar reads the bytes as they are (a UTF-8 byte-order mark
  // is characters it drops). A sheet read as UTF-16 is other text than its
  // bytes, whose lines would not be the strict reading's lines, so it never
  // keeps to it, even where its bytes happen to.
  const bool utf16 = text.encoding == CueEncoding::kUtf16Le || text.encoding == CueEncoding::kUtf16Be;
  const StrictReading strict = utf16 ? StrictReading{} : ReadStrictSheet(bytes);
  document.strict = strict.accepted;
  const bool loneCrEndsLine = !strict.accepted;
  BlankNoBreakSpaces(&text.bytes, document.utf8, loneCrEndsLine);
  const std::vector<std::string_view> lines = Lines(text.bytes, loneCrEndsLine);

  // The scanner and the parser are process-wide.
  auto lock = LockCueReader();
  BeginSheet(&document, strict.accepted ? &strict : nullptr, &lines);
  try {
    if (!StartCueScanner(text.bytes.data(), text.bytes.size(), loneCrEndsLine)) {
      ReportParseError(CueScannerFailure());
    } else {
      if (cue_yyparse() != 0) ReportParseError("the sheet could not be parsed");
    }
    FinishSheet();
  } catch (const std::bad_alloc&) {
    BeginSheet(nullptr, nullptr, nullptr);
    document.refused = true;
    document.error = {CueScannerLine(), "out of memory"};
  }
  StopCueScanner();
  return document;
}

}  // namespace cue
