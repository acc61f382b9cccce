// From a sheet and a track number to the block range of the track and a
// decoder limited to it.
#include "cue/cue_track.h"

#include <algorithm>
#include <cstring>

#include "cue/cue_audio_file.h"
#include "cue/cue_sheet.h"
#include "cue/cue_text.h"

namespace cue {
namespace {

int32_t Fail(std::string* error, int32_t result, std::string message) {
  if (error) *error = std::move(message);
  return result;
}

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 'a' + 'A') : *a;
    char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}


}  // namespace

int32_t CueFileTypeCode(const char* typeWord) {
  if (!typeWord) return kCueFileOther;
  if (EqualNoCase(typeWord, "WAVE")) return kCueFileWave;
  if (std::strcmp(typeWord, "APE") == 0) return kCueFileApe;
  if (std::strcmp(typeWord, "FLAC") == 0) return kCueFileFlac;
  if (std::strcmp(typeWord, "MP3") == 0) return kCueFileMp3;
  return kCueFileOther;
}

int64_t CuePositionFrames(int32_t minutes, int32_t seconds, int32_t frames) {
  return (int64_t{minutes} * 60 + seconds) * kCueFramesPerSecond + frames;
}

int32_t CuePositionBlock(int32_t minutes, int32_t seconds, int32_t frames) {
  int64_t block = (int64_t{minutes} * 60 + seconds) * kCueBlocksPerSecond +
                  int64_t{frames} * kCueBlocksPerFrame;
  return static_cast<int32_t>(std::clamp<int64_t>(block, INT32_MIN, INT32_MAX));
}

std::string CueSheetDirectory(const std::string& sheetFileName) {
#ifdef _WIN32
  size_t separator = sheetFileName.find_last_of("\\/");
#else
  size_t separator = sheetFileName.find_last_of('/');
#endif
  return separator == std::string::npos ? std::string() : sheetFileName.substr(0, separator + 1);
}

void FillCueTrackRange(const CueSheet& sheet, int32_t track, CueTrackRange* range) {
  range->trackCount = sheet.trackCount;
  if (sheet.document) {
    FillCueTrackRange(*sheet.document, sheet.trackCount, track, range);
  } else {
    FillCueTrackRange(CueDocument{}, 0, track, range);
  }
}

void FillCueTrackRange(const CueDocument& sheet, uint32_t trackCount, int32_t track, CueTrackRange* range) {
  range->track = track;
  range->trackCount = trackCount;
  range->startBlock = -1;
  range->finishBlock = -1;
  range->trackFrames = 0;
  range->problem.clear();
  range->line = 0;
  const CueDocument* document = &sheet;
  if (track <= 0 || static_cast<uint32_t>(track) > trackCount || static_cast<size_t>(track) > document->tracks.size())
    return;
  const std::vector<CueTrackEntry>& tracks = document->tracks;
  const CueTrackEntry& own = tracks[static_cast<size_t>(track - 1)];
  range->fileIndex = own.file;
  range->line = own.index01 >= 0 ? own.indexes[static_cast<size_t>(own.index01)].line : own.line;
  if (!own.problem.empty()) range->problem = document->Where({own.problemLine, document->Utf8(own.problem)});
  if (own.index01 < 0) {
    // Without INDEX 01 the track has no place (in a refused sheet it may
    // not have been told so).
    if (range->problem.empty()) range->problem = document->Where({own.line, "TRACK " + own.numberText + " has no INDEX 01"});
    return;
  }
  // The first track whose INDEX 01 lies in a file starts at the file's
  // start: audio before its INDEX 01 (a hidden track, a pregap) is its own.
  // Any other track starts at its INDEX 01; the gap before it (INDEX 00)
  // belongs to the track before.
  bool firstInFile = true;
  for (int32_t k = 0; k < track - 1; ++k)
    firstInFile = firstInFile && !(tracks[static_cast<size_t>(k)].index01 >= 0 && tracks[static_cast<size_t>(k)].file == own.file);
  int64_t startFrames = 0;
  range->startBlock = 0;
  if (!firstInFile) {
    const CuePosition& p = own.indexes[static_cast<size_t>(own.index01)].position;
    startFrames = CuePositionFrames(p.minutes, p.seconds, p.frames);
    range->startBlock = CuePositionBlock(p.minutes, p.seconds, p.frames);
  }
  // The end: the next track's INDEX 01 when it lies in the same file.
  int64_t endFrames = 0;
  if (static_cast<size_t>(track) < tracks.size()) {
    const CueTrackEntry& next = tracks[static_cast<size_t>(track)];
    if (next.index01 >= 0 && next.file == own.file) {
      const CuePosition& p = next.indexes[static_cast<size_t>(next.index01)].position;
      endFrames = CuePositionFrames(p.minutes, p.seconds, p.frames);
      const int32_t endBlock = CuePositionBlock(p.minutes, p.seconds, p.frames);
      range->finishBlock = endBlock == 0 ? -1 : endBlock;
    }
  }
  range->trackFrames = endFrames > startFrames ? endFrames - startFrames : startFrames - endFrames;
}

int32_t ResolveCueTrack(const char* sheetFileName, int32_t track, CueTrackRange* range, std::string* error,
                        bool anyFormat) {
  if (!sheetFileName || !range) return Fail(error, kCueTrackFailed, "no sheet given");
  *range = CueTrackRange{};
  range->track = track;
  range->sheetFileName = sheetFileName;
  const std::string sheetName = sheetFileName;

  // The slot is read under the same lock as the load; what is needed is
  // copied out and the sheet released again.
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
  // results below are those of an empty sheet, the message says why.
  const std::string unopened = document.error.message;
  const bool opened = loaded != kCueCannotOpen;
  range->trackCount = sheet->trackCount;
  range->embedded = document.embedded;
  range->sheetIsUtf8 = document.utf8;
  if (track < 0 || static_cast<uint32_t>(track) > sheet->trackCount) {
    std::string message = "track " + std::to_string(track) + " is not in the sheet (" +
                          std::to_string(sheet->trackCount) + (sheet->trackCount == 1 ? " track)" : " tracks)");
    FreeCueSheet();
    return Fail(error, kCueTrackOutOfRange, opened ? std::move(message) : unopened);
  }
  FillCueTrackRange(*sheet, track, range);
  if (track == 0 && !document.tracks.empty()) range->fileIndex = document.tracks[0].file;
  // Whether a track that cannot be played is audio without a place (-5) or
  // not audio at all (-42); the sheet is released below.
  const bool placeless = track > 0 && document.tracks[static_cast<size_t>(track - 1)].audio &&
                         document.tracks[static_cast<size_t>(track - 1)].index01 < 0;
  if (range->fileIndex >= 0 && static_cast<size_t>(range->fileIndex) < document.files.size()) {
    const CueFileEntry& file = document.files[static_cast<size_t>(range->fileIndex)];
    range->fileName = file.name;
    range->typeWord = file.type;
  }
  FreeCueSheet();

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
  range->audioFileName = CueSheetDirectory(sheetName) + range->fileName;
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
std::string CueTrackPastEnd(const CueTrackRange& range, const std::string& audioFile) {
  return range.sheetFileName + ":" + std::to_string(range.line) + ": the track starts at or after the end of " +
         audioFile + " (the sheet does not fit its audio)";
}

int64_t CueTrackDurationFrames(const CueTrackRange& range, int64_t fileLengthMs) {
  int64_t fileFrames = fileLengthMs * kCueFramesPerSecond / 1000;
  int64_t frames = range.finishBlock == -1 ? fileFrames - range.trackFrames : range.trackFrames;
  return frames < 0 ? 0 : frames;
}

}  // namespace cue
