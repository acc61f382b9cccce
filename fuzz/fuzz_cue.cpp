// The CUE scanner, parser and loader over arbitrary bytes, through
// LoadCueSheet on a file; every field of the sheet built is read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cue/cue_sheet.h"
#include "temp_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteTempFile("sheet.cue", data, size);
  auto lock = cue::LockCueSheets();
  cue::CueLoadError error;
  cue::LoadCueSheet(path.c_str(), &error);
  volatile size_t sink = std::strlen(error.message) + static_cast<size_t>(error.line);
  if (const cue::CueSheet* sheet = cue::CurrentCueSheet()) {
    if (sheet->trackCount > sheet->capacity) __builtin_trap();
    sink = sink + std::strlen(sheet->performer) + std::strlen(sheet->title) +
           std::strlen(sheet->fileName) + std::strlen(sheet->fileType);
    for (uint32_t i = 0; i < sheet->trackCount; ++i) {
      const cue::CueTrack& t = sheet->tracks[i];
      sink = sink + std::strlen(t.title) + std::strlen(t.performer) + static_cast<uint32_t>(t.number) +
             static_cast<uint32_t>(t.endMinutes) + static_cast<uint32_t>(t.endSeconds) +
             static_cast<uint32_t>(t.endFrames);
    }
  }
  cue::FreeCueSheet();
  (void)sink;
  return 0;
}
