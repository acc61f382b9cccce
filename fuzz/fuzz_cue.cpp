// The CUE reader over arbitrary bytes (byte-order marks, UTF-16 and the ANSI
// code page included): LoadCueSheet on a file (scanner, parser, sheet
// builder, the host's model), every field of the sheet and of its document
// read back, the range of every track worked out; then the same bytes read
// as a sheet embedded in an APE file's tag.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cue/cue_sheet.h"
#include "cue/cue_track.h"
#include "temp_input.h"

namespace {

size_t Texts(const cue::CueDocument& d) {
  size_t sum = d.Utf8(d.title).size() + d.Utf8(d.performer).size() + d.catalog.size() + d.remarks.size();
  for (const cue::CueFileEntry& f : d.files) sum += d.Utf8(f.name).size() + f.type.size();
  for (const cue::CueDiagnostic& w : d.warnings) sum += d.Where(w).size();
  for (const cue::CueTrackEntry& t : d.tracks) {
    sum += d.Utf8(t.title).size() + t.indexes.size() + t.flags.size() + t.problem.size();
    if (t.index01 >= 0 && static_cast<size_t>(t.index01) >= t.indexes.size()) __builtin_trap();
    if (t.file >= static_cast<int32_t>(d.files.size()) && !d.embedded) __builtin_trap();
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteTempFile("sheet.cue", data, size);
  auto lock = cue::LockCueSheets();
  cue::CueLoadError error;
  cue::CueLoadOptions quiet;
  quiet.report = false;
  const bool loaded = cue::LoadCueSheet(path.c_str(), &error, quiet) == cue::kCueLoaded;
  volatile size_t sink = std::strlen(error.message) + static_cast<size_t>(error.line);
  if (const cue::CueSheet* sheet = cue::CurrentCueSheet()) {
    if (sheet->trackCount > sheet->capacity) __builtin_trap();
    sink = sink + std::strlen(sheet->performer) + std::strlen(sheet->title) + std::strlen(sheet->fileName) +
           std::strlen(sheet->fileType);
    for (uint32_t i = 0; i < sheet->trackCount; ++i) {
      const cue::CueTrack& t = sheet->tracks[i];
      sink = sink + std::strlen(t.title) + std::strlen(t.performer) + static_cast<uint32_t>(t.number) +
             static_cast<uint32_t>(t.endMinutes) + static_cast<uint32_t>(t.endSeconds) +
             static_cast<uint32_t>(t.endFrames);
      cue::CueTrackRange range;
      cue::FillCueTrackRange(*sheet, static_cast<int32_t>(i + 1), &range);
      // A sheet that is read holds tracks that end after they start.
      if (loaded && range.problem.empty() && range.finishBlock != -1 && range.finishBlock <= range.startBlock)
        __builtin_trap();
      sink = sink + range.problem.size() + static_cast<uint32_t>(range.startBlock);
    }
    if (sheet->document) sink = sink + Texts(*sheet->document);
  }
  cue::FreeCueSheet();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  sink = sink + Texts(cue::ReadCueDocument(bytes, "album.ape", true));
  (void)sink;
  return 0;
}
