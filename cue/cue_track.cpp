// From a sheet and a track number to the block range of the track and a
// decoder limited to it.
#include "cue/cue_track.h"

#include <algorithm>
#include <cstring>

#include "cue/cue_sheet.h"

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
  range->track = track;
  range->trackCount = sheet.trackCount;
  range->startBlock = -1;
  range->finishBlock = -1;
  range->trackFrames = 0;
  if (track <= 0 || static_cast<uint32_t>(track) > sheet.trackCount ||
      static_cast<uint32_t>(track) > sheet.capacity)
    return;
  // Record k holds the end of track k + 1, which is where track k + 2 starts.
  int64_t startFrames = 0;
  range->startBlock = 0;
  if (track > 1) {
    const CueTrack& previous = sheet.tracks[track - 2];
    startFrames = CuePositionFrames(previous.endMinutes, previous.endSeconds, previous.endFrames);
    range->startBlock = CuePositionBlock(previous.endMinutes, previous.endSeconds, previous.endFrames);
  }
  const CueTrack& own = sheet.tracks[track - 1];
  int64_t endFrames = CuePositionFrames(own.endMinutes, own.endSeconds, own.endFrames);
  int32_t endBlock = CuePositionBlock(own.endMinutes, own.endSeconds, own.endFrames);
  range->finishBlock = endBlock == 0 ? -1 : endBlock;
  range->trackFrames = endFrames > startFrames ? endFrames - startFrames : startFrames - endFrames;
}

int32_t ResolveCueTrack(const char* sheetFileName, int32_t track, CueTrackRange* range,
                        std::string* error) {
  if (!sheetFileName || !range) return Fail(error, kCueTrackFailed, "no sheet given");
  *range = CueTrackRange{};
  range->track = track;

  // The slot is read under the same lock as the load; what is needed is
  // copied out and the sheet released again.
  auto lock = LockCueSheets();
  CueLoadError loadError;
  CueLoadResult loaded = LoadCueSheet(sheetFileName, &loadError);
  const CueSheet* sheet = CurrentCueSheet();
  if (loaded == kCueOutOfMemory || !sheet)
    return Fail(error, kCueTrackNoMemory, "out of memory loading the sheet");
  if (loaded == kCueSyntaxError || loaded == kCueScannerFailed) {
    std::string message = "cue sheet " + std::string(sheetFileName) + ": " + loadError.message +
                          " on line " + std::to_string(loadError.line);
    FreeCueSheet();
    return Fail(error, kCueTrackIoError, std::move(message));
  }

  // A sheet that cannot be opened holds no tracks and no FILE line: the
  // results below are those of an empty sheet, the message says why.
  const std::string unopened = "cannot open cue sheet " + std::string(sheetFileName);
  const bool opened = loaded != kCueCannotOpen;
  range->trackCount = sheet->trackCount;
  if (track < 0 || static_cast<uint32_t>(track) > sheet->trackCount) {
    std::string message = "track " + std::to_string(track) + " is not in the sheet (" +
                          std::to_string(sheet->trackCount) + " tracks)";
    FreeCueSheet();
    return Fail(error, kCueTrackOutOfRange, opened ? std::move(message) : unopened);
  }
  FillCueTrackRange(*sheet, track, range);
  range->audioFileName = CueSheetDirectory(sheetFileName) + sheet->fileName;
  range->fileType = CueFileTypeCode(sheet->fileType);
  std::string typeWord = sheet->fileType;
  FreeCueSheet();

  if (range->fileType != kCueFileApe && range->fileType != kCueFileWave)
    return Fail(error, kCueTrackBadFileType,
                !opened            ? unopened
                : typeWord.empty() ? "the sheet names no audio file"
                                 : "unsupported audio file type " + typeWord);
  if (range->audioFileName.size() > kCueMaxFileName)
    return Fail(error, kCueTrackFailed, "audio file name too long: " + range->audioFileName);
  return kCueTrackOk;
}

int64_t CueTrackDurationFrames(const CueTrackRange& range, int64_t fileLengthMs) {
  int64_t fileFrames = fileLengthMs * kCueFramesPerSecond / 1000;
  int64_t frames = range.finishBlock == -1 ? fileFrames - range.trackFrames : range.trackFrames;
  return frames < 0 ? 0 : frames;
}

}  // namespace cue
