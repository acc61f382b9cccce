// The process-wide sheet slot, the loader and the track parameter's decimal
// conversion.
#include "cue/cue_sheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cue/cue_scanner.h"
#include "cue/cue_sheet_builder.h"

int cue_yyparse();

namespace cue {
namespace {

std::recursive_mutex& SheetMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

CueSheet* g_sheet = nullptr;

void ReleaseSheet() {
  if (!g_sheet) return;
  std::free(g_sheet->tracks);
  std::free(g_sheet);
  g_sheet = nullptr;
}

}  // namespace

std::unique_lock<std::recursive_mutex> LockCueSheets() {
  return std::unique_lock<std::recursive_mutex>(SheetMutex());
}

CueSheet* CurrentCueSheet() { return g_sheet; }

void FreeCueSheet() {
  auto lock = LockCueSheets();
  ReleaseSheet();
}

CueLoadResult LoadCueSheet(const char* fileName, CueLoadError* error) {
  auto lock = LockCueSheets();
  ReleaseSheet();
  if (error) *error = CueLoadError{};
  if (!fileName) fileName = "";

  auto* sheet = static_cast<CueSheet*>(std::calloc(1, sizeof(CueSheet)));
  auto* tracks = static_cast<CueTrack*>(std::calloc(kInitialTrackCapacity, sizeof(CueTrack)));
  if (!sheet || !tracks) {
    std::free(sheet);
    std::free(tracks);
    std::fprintf(stderr, "Could not allocate memory for tracks\n");
    if (error) error->message = "Could not allocate memory for tracks";
    return kCueOutOfMemory;
  }
  sheet->trackCount = 0;
  sheet->capacity = kInitialTrackCapacity;
  sheet->tracks = tracks;
  CopyCueText(sheet->title, fileName);
  g_sheet = sheet;

  std::FILE* file = std::fopen(fileName, "r");
  if (!file) {
    std::fprintf(stderr, "Could not open cuefile %s\n", fileName);
    if (error) error->message = "Could not open cuefile";
    return kCueCannotOpen;
  }
  ResetSheetBuilder();
  int parsed = StartCueScanner(file) ? cue_yyparse() : 1;
  std::fclose(file);

  if (CueScannerFailed()) {
    if (error) {
      error->line = CueScannerLine();
      error->message = CueScannerFailure();
    }
    return kCueScannerFailed;
  }
  if (parsed != 0) {
    if (error) {
      error->line = ParseErrorLine();
      error->message = ParseErrorMessage() ? ParseErrorMessage() : "parse error";
    }
    return kCueSyntaxError;
  }
  return kCueLoaded;
}

int32_t ParseDecimal(const char* text) {
  uint32_t value = 0;
  for (; text && *text; ++text) {
    uint32_t digit = (*text >= '0' && *text <= '9') ? static_cast<uint32_t>(*text - '0') : 0;
    value = value * 10 + digit;
  }
  return static_cast<int32_t>(value);
}

}  // namespace cue
