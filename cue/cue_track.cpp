// From a sheet and a track number to the track's range and its audio file.
#include "cue/cue_track.h"

#include "cue/cue_audio_file.h"
#include "cue/cue_sheet.h"
#include "cue/reader/cue_text.h"

namespace cue {
namespace {

int32_t Fail(std::string* error, int32_t result, std::string message) {
  if (error) *error = std::move(message);
  return result;
}

}  // namespace

std::string CueSheetDirectory(const std::string& sheetFileName) {
#ifdef _WIN32
  size_t separator = sheetFileName.find_last_of("\\/");
#else
  size_t separator = sheetFileName.find_last_of('/');
#endif
  return separator == std::string::npos ? std::string() : sheetFileName.substr(0, separator + 1);
}

bool CueIsAbsolutePath(const std::string& name) {
#ifdef _WIN32
  if (name.size() >= 2 && name[1] == ':') return true;
  return !name.empty() && (name[0] == '\\' || name[0] == '/');
#else
  return !name.empty() && name[0] == '/';
#endif
}

std::string CueAudioPath(const std::string& sheetFileName, const std::string& name) {
  return CueIsAbsolutePath(name) ? name : CueSheetDirectory(sheetFileName) + name;
}

void FillCueTrackRange(const CueSheet& sheet, int32_t track, CueTrackRange* range) {
  range->trackCount = sheet.trackCount;
  if (sheet.document) {
    FillCueTrackRange(*sheet.document, sheet.trackCount, track, range);
  } else {
    FillCueTrackRange(CueDocument{}, 0, track, range);
  }
}

namespace {
// The range of `track` of a loaded document; `opened` false for a sheet
// that could not be opened (an empty one, `unopened` saying why).
int32_t ResolveInDocument(const CueDocument& document, uint32_t trackCount, const std::string& sheetName,
                          bool opened, const std::string& unopened, int32_t track, CueTrackRange* range,
                          std::string* error, bool anyFormat) {
  *range = CueTrackRange{};
  range->track = track;
  range->sheetFileName = sheetName;
  range->trackCount = trackCount;
  range->embedded = document.embedded;
  range->sheetIsUtf8 = document.utf8;
  if (track < 0 || static_cast<uint32_t>(track) > trackCount) {
    std::string message = "track " + std::to_string(track) + " is not in the sheet (" + std::to_string(trackCount) +
                          (trackCount == 1 ? " track)" : " tracks)");
    return Fail(error, kCueTrackOutOfRange, opened ? std::move(message) : unopened);
  }
  FillCueTrackRange(document, trackCount, track, range);
  if (track == 0 && !document.tracks.empty()) range->fileIndex = document.tracks[0].file;
  // Whether a track that cannot be played is audio without a place in its
  // file (-5) or not audio at all, or in no file (-42).
  const bool placeless = track > 0 && document.tracks[static_cast<size_t>(track - 1)].audio &&
                         document.tracks[static_cast<size_t>(track - 1)].file >= 0;
  if (range->fileIndex >= 0 && static_cast<size_t>(range->fileIndex) < document.files.size()) {
    const CueFileEntry& file = document.files[static_cast<size_t>(range->fileIndex)];
    range->fileName = file.name;
    range->typeWord = file.type;
  }

  if (range->embedded) {
    // The tracks of an embedded sheet lie in the file that holds it.
    range->audioFileName = sheetName;
    range->fileType = kCueFileApe;
    if (!range->problem.empty()) return Fail(error, placeless ? kCueTrackIoError : kCueTrackBadFileType, range->problem);
    return kCueTrackOk;
  }
  range->fileType = CueFileTypeCode(range->typeWord.c_str());
  if (!opened) return Fail(error, kCueTrackBadFileType, unopened);
  if (!range->problem.empty())
    return Fail(error, placeless ? kCueTrackIoError : kCueTrackBadFileType, range->problem);
  if (range->fileIndex < 0) return Fail(error, kCueTrackBadFileType, "the sheet names no audio file");
  range->audioFileName = CueAudioPath(sheetName, range->fileName);
  if (anyFormat) return kCueTrackOk;

  // A file typed other than APE or WAVE is played when an APE file stands
  // for it (album.flac beside album.ape); otherwise the type is refused.
  if (range->fileType != kCueFileApe && range->fileType != kCueFileWave) {
    size_t tooLong = 0;
    std::vector<std::string> notRegular;
    auto candidates = CueAudioCandidates(sheetName, range->fileName, range->sheetIsUtf8, &tooLong, {".ape"}, &notRegular);
    if (OpenCueAudio(candidates, nullptr)) return kCueTrackOk;
    return Fail(error, kCueTrackBadFileType,
                "unsupported audio file type " + (range->typeWord.empty() ? "(none)" : range->typeWord) +
                    ", and " + CueAudioNotFound(SheetTextToUtf8(range->fileName, range->sheetIsUtf8), candidates, tooLong,
                                                     "APE file", notRegular));
  }
  if (range->audioFileName.size() > kCueMaxFileName) {
    size_t tooLong = 0;
    if (CueAudioCandidates(sheetName, range->fileName, range->sheetIsUtf8, &tooLong).empty())
      return Fail(error, kCueTrackFailed, "audio file name too long: " + range->audioFileName);
  }
  return kCueTrackOk;
}
}  // namespace

int32_t ResolveCueTrack(const char* sheetFileName, int32_t track, CueTrackRange* range, std::string* error,
                        bool anyFormat) {
  if (!sheetFileName || !range) return Fail(error, kCueTrackFailed, "no sheet given");
  *range = CueTrackRange{};
  range->track = track;
  range->sheetFileName = sheetFileName;

  // The slot is read under the same lock as the load, and released again.
  auto lock = LockCueSheets();
  CueLoadOptions quiet;
  quiet.report = false;
  CueLoadResult loaded = LoadCueSheet(sheetFileName, nullptr, quiet);
  const CueSheet* sheet = CurrentCueSheet();
  if (loaded == kCueOutOfMemory || !sheet || !sheet->document)
    return Fail(error, kCueTrackNoMemory, "out of memory loading the sheet");
  const CueDocument& document = *sheet->document;
  if (loaded == kCueSyntaxError || loaded == kCueScannerFailed) {
    std::string message =
        document.error.line > 0 ? document.Where({document.error.line, document.Utf8(document.error.message)})
                                : document.error.message;
    FreeCueSheet();
    return Fail(error, kCueTrackIoError, std::move(message));
  }
  // A sheet that cannot be opened holds no tracks and no FILE line: the
  // results are those of an empty sheet, the message says why.
  const int32_t result = ResolveInDocument(document, sheet->trackCount, sheetFileName, loaded != kCueCannotOpen,
                                           document.error.message, track, range, error, anyFormat);
  FreeCueSheet();
  return result;
}

int32_t ResolveCueTrackIn(const CueDocument& document, uint32_t trackCount, const std::string& sheetFileName,
                          int32_t track, CueTrackRange* range, std::string* error, bool anyFormat) {
  if (!range) return Fail(error, kCueTrackFailed, "no range given");
  return ResolveInDocument(document, trackCount, sheetFileName, true, "", track, range, error, anyFormat);
}

}  // namespace cue
