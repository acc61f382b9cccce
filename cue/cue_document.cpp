// Reading a sheet: its bytes decoded, scanned and parsed into a document.
#include "cue/cue_document.h"

#include <algorithm>
#include <new>

#include "cue/cue_scanner.h"
#include "cue/cue_sheet.h"
#include "cue/cue_sheet_builder.h"

int cue_yyparse();

namespace cue {

CueDocument ReadCueDocument(const std::string& bytes, const std::string& name, bool embedded) {
  CueDocument document;
  document.name = name;
  document.embedded = embedded;
  if (bytes.size() > kMaxCueSheetBytes) {
    document.refused = true;
    document.error = {0, "the sheet is larger than 1 MiB"};
    return document;
  }
  // Must live until StopCueScanner, since the scanner is started on a pointer to these bytes.
  const CueSheetText text = DecodeSheetBytes(bytes);
  document.encoding = text.encoding;
  document.utf8 = text.IsUtf8();

  // The scanner and the parser are process-wide.
  auto lock = LockCueSheets();
  BeginSheet(&document);
  try {
    if (!StartCueScanner(text.bytes.data(), text.bytes.size())) {
      ReportParseError(CueScannerFailure());
    } else {
      if (cue_yyparse() != 0) ReportParseError("the sheet could not be parsed");
    }
    // Inside the try, so that running out of memory here refuses the sheet too instead of leaving
    // the scanner started.
    FinishSheet();
  } catch (const std::bad_alloc&) {
    BeginSheet(nullptr);
    document.refused = true;
    document.error = {CueScannerLine(), "out of memory"};
  }
  StopCueScanner();
  return document;
}

}  // namespace cue
