// The CUE reader over arbitrary bytes (byte-order marks, UTF-16 and the ANSI
// code page included): LoadCueSheet on a file (scanner, parser, sheet
// builder, the host's model), every field of the sheet and of its document
// read back, the range of every track worked out; then the same bytes read
// as a sheet embedded in an APE file's tag. A track that plays never ends
// before it starts, and one that cannot names its line. When the bytes
// keep to the strict grammar (the independent model of the first reader
// accepts them), the reader says so and every track it plays lies where
// the model puts it. Last, the public call over the same bytes: every
// track it says plays lies inside the audio and ends after it starts, and
// one that cannot says why.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ape/cuesheet.h"
#include "cue/cue_sheet.h"
#include "cue/cue_track.h"
#include "cue/reader/cue_text.h"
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

size_t PublicSheet(const uint8_t* data, size_t size, uint32_t rate, uint64_t total) {
  int status = APE_OK;
  ape_cuesheet* sheet = ape_cuesheet_parse(reinterpret_cast<const char*>(data), size, rate, total, &status);
  if (!sheet) {
    if (status != APE_ERROR_BAD_CUESHEET) __builtin_trap();
    return std::strlen(ape_last_error_detail());
  }
  size_t sum = 0;
  ape_cue_disc disc;
  if (ape_cuesheet_get_disc(sheet, &disc) != APE_OK) __builtin_trap();
  sum += std::strlen(disc.title) + std::strlen(disc.performer) + std::strlen(disc.catalog);
  for (size_t i = 0; i < ape_cuesheet_track_count(sheet); ++i) {
    ape_cue_track t;
    if (ape_cuesheet_get_track(sheet, i, &t) != APE_OK) __builtin_trap();
    if (t.playable && (t.start_block >= t.end_block || t.end_block > total || *t.problem)) __builtin_trap();
    if (!t.playable && (std::strncmp(t.problem, "line ", 5) != 0 || t.end_block != 0)) __builtin_trap();
    sum += std::strlen(t.title) + std::strlen(t.performer) + std::strlen(t.songwriter) + std::strlen(t.composer) +
           std::strlen(t.isrc) + std::strlen(t.problem);
  }
  for (size_t i = 0; i < ape_cuesheet_warning_count(sheet); ++i) sum += std::strlen(ape_cuesheet_warning(sheet, i));
  ape_cuesheet_free(sheet);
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
  // A sheet read as UTF-16 (by its byte-order mark, as the reader decides):
  // the strict grammar's reading of its bytes is not compared.
  const cue::CueEncoding encoding = cue::DecodeSheetBytes(bytes).encoding;
  const bool utf16 = encoding == cue::CueEncoding::kUtf16Le || encoding == cue::CueEncoding::kUtf16Be;
  const strict_model::Sheet model = utf16 ? strict_model::Sheet{} : strict_model::Load(bytes, path);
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
      // A sheet that is read holds tracks that end after they start, at
      // every rate their audio may have; one that cannot be played says
      // which line is to blame.
      if (loaded && range.problem.empty() && range.startFrames < 0) __builtin_trap();
      for (const int32_t rate : {8000, 32000, 44100, 48000, 192000}) {
        const int64_t start = range.StartBlock(rate), finish = range.FinishBlock(rate);
        if (loaded && range.problem.empty() && finish != -1 && finish <= start) __builtin_trap();
        const std::string beyond = cue::CueTrackBeyondBlocks(range, rate);
        if (beyond.empty() != (start <= cue::kCueMaxBlock && finish <= cue::kCueMaxBlock)) __builtin_trap();
        sink = sink + beyond.size();
      }
      if (loaded && !range.problem.empty() && range.problem.find(".cue:") == std::string::npos) __builtin_trap();
      if (model.accepted && oneFile && range.problem.empty()) {
        const strict_model::Opened theirs = strict_model::Open(model, path, std::to_string(i + 1).c_str());
        if (theirs.startBlock != range.StartBlock(44100) || theirs.finishBlock != range.FinishBlock(44100))
          __builtin_trap();
        const strict_model::Opened at48 = strict_model::Open(model, path, std::to_string(i + 1).c_str(), 48000);
        if (at48.startBlock != range.StartBlock(48000) || at48.finishBlock != range.FinishBlock(48000))
          __builtin_trap();
      }
      sink = sink + range.problem.size() + static_cast<uint32_t>(range.startFrames);
    }
    if (sheet->document) sink = sink + Texts(*sheet->document);
  }
  cue::FreeCueSheet();
  sink = sink + Texts(cue::ReadCueDocument(bytes, "album.ape", true));
  lock.unlock();
  sink = sink + PublicSheet(data, size, 44100, 3 * 60 * 44100) + PublicSheet(data, size, 48000, 1000) +
         PublicSheet(data, size, 11025, UINT64_MAX);
  (void)sink;
  return 0;
}
