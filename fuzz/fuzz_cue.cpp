// The CUE reader over arbitrary bytes (byte-order marks, UTF-16 and the ANSI
// code page included): LoadCueSheet on a file (scanner, parser, sheet
// builder, the host's model), every field of the sheet and of its document
// read back, the range of every track worked out; then the same bytes read
// as a sheet embedded in an APE file's tag. A track that plays never ends
// before it starts, and one that cannot names its line. When the bytes
// keep to the strict grammar (the independent model of the first reader
// accepts them), the reader says so and every track it plays lies where
// the model puts it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cue/cue_sheet.h"
#include "cue/cue_track.h"
#include "temp_input.h"
#include "tests/cue/strict_sheet_model.h"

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
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const strict_model::Sheet model = strict_model::Load(bytes, path);
  if (const cue::CueSheet* sheet = cue::CurrentCueSheet()) {
    // The tracks lie in one file, as they do for the strict grammar unless a
    // FILE line in another case (with a name and a type), which it takes
    // for a remark, moved some into another.
    bool oneFile = true;
    if (model.accepted) {
      // A strict sheet is never refused, and holds the same tracks.
      if (!loaded || !sheet->document || !sheet->document->strict) __builtin_trap();
      if (sheet->trackCount != model.tracks.size()) __builtin_trap();
      for (const cue::CueTrackEntry& t : sheet->document->tracks) oneFile = oneFile && t.file == sheet->document->tracks[0].file;
    }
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
      // A sheet that is read holds tracks that end after they start; one
      // that cannot be played says which line is to blame.
      if (loaded && range.problem.empty() && range.finishBlock != -1 && range.finishBlock <= range.startBlock)
        __builtin_trap();
      if (loaded && range.problem.empty() && range.startBlock < 0) __builtin_trap();
      if (loaded && !range.problem.empty() && range.problem.find(".cue:") == std::string::npos) __builtin_trap();
      if (model.accepted && oneFile && range.problem.empty()) {
        const strict_model::Opened theirs = strict_model::Open(model, path, std::to_string(i + 1).c_str());
        if (theirs.startBlock != range.startBlock || theirs.finishBlock != range.finishBlock) __builtin_trap();
      }
      sink = sink + range.problem.size() + static_cast<uint32_t>(range.startBlock);
    }
    if (sheet->document) sink = sink + Texts(*sheet->document);
  }
  cue::FreeCueSheet();
  sink = sink + Texts(cue::ReadCueDocument(bytes, "album.ape", true));
  (void)sink;
  return 0;
}
