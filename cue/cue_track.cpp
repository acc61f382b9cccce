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

CueTrackSpan CueTrackSpanOf(const CueDocument& document, size_t index) {
  CueTrackSpan span;
  const std::vector<CueTrackEntry>& tracks = document.tracks;
  if (index >= tracks.size()) return span;
  const CueTrackEntry& own = tracks[index];
  bool firstInFile = true;
  for (size_t k = 0; k < index && firstInFile; ++k) firstInFile = tracks[k].file != own.file;
  auto frames = [](const CueTrackEntry& t) {
    const CuePosition& p = t.indexes[static_cast<size_t>(t.index01)].position;
    return CuePositionFrames(p.minutes, p.seconds, p.frames);
  };
  span.startLine = own.index01 >= 0 ? own.indexes[static_cast<size_t>(own.index01)].line : own.line;
  if (firstInFile) {
    // Audio before its INDEX 01 (a hidden track, a pregap) is its own.
    span.placed = true;
  } else if (own.index01 >= 0) {
    span.placed = true;
    span.startFrames = frames(own);
  }
  if (index + 1 < tracks.size()) {
    const CueTrackEntry& next = tracks[index + 1];
    if (next.index01 >= 0 && next.file == own.file) {
      span.endFrames = frames(next);
      span.endLine = next.indexes[static_cast<size_t>(next.index01)].line;
    }
  }
  return span;
}

void FillCueTrackRange(const CueDocument& sheet, uint32_t trackCount, int32_t track, CueTrackRange* range) {
  range->track = track;
  range->trackCount = trackCount;
  range->startBlock = -1;
  range->finishBlock = -1;
  range->trackFrames = 0;
  range->problem.clear();
  range->line = 0;
  range->endLine = 0;
  const CueDocument* document = &sheet;
  if (track <= 0 || static_cast<uint32_t>(track) > trackCount || static_cast<size_t>(track) > document->tracks.size())
    return;
  const CueTrackEntry& own = document->tracks[static_cast<size_t>(track - 1)];
  range->fileIndex = own.file;
  const CueTrackSpan span = CueTrackSpanOf(*document, static_cast<size_t>(track - 1));
  range->line = span.startLine;
  range->endLine = span.endLine;
  if (!own.problem.empty()) range->problem = document->Where({own.problemLine, document->Utf8(own.problem)});
  if (!span.placed) {
    // Without INDEX 01 the track has no place (in a refused sheet it may
    // not have been told so).
    if (range->problem.empty())
      range->problem = document->Where({own.line, "TRACK " + own.numberText + " has no INDEX 01"});
    return;
  }
  range->startBlock = static_cast<int32_t>(std::min(CueFramesToBlocks(span.startFrames), kCueMaxBlock));
  if (span.endFrames >= 0) {
    range->finishBlock = static_cast<int32_t>(std::min(CueFramesToBlocks(span.endFrames), kCueMaxBlock));
  }
  // |end - start|, the end of a track that runs to the end of its file
  // counting as 0 (CueTrackDurationFrames takes the start off the file).
  range->trackFrames = std::max<int64_t>(span.endFrames, 0) - span.startFrames;
  if (range->trackFrames < 0) range->trackFrames = -range->trackFrames;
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

std::string CueTrackPastEnd(const CueTrackRange& range, const std::string& audioFile) {
  return range.sheetFileName + ":" + std::to_string(range.line) + ": the track starts at or after the end of " +
         audioFile + " (the sheet does not fit its audio)";
}

int64_t CueTrackDurationFrames(const CueTrackRange& range, int64_t fileBlocks, int32_t sampleRate) {
  if (range.finishBlock != -1 && range.finishBlock <= fileBlocks) return range.trackFrames;
  if (sampleRate <= 0) return 0;
  const int64_t start = std::max<int64_t>(range.startBlock, 0);
  return fileBlocks > start ? (fileBlocks - start) * kCueFramesPerSecond / sampleRate : 0;
}

}  // namespace cue
