// Positions, spans and the ranges tracks play, in CD frames and in blocks of
// their audio.
#include "cue/reader/cue_range.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace cue {
namespace {

// Folds only the letters a to z, so other bytes must match exactly. The loop stops where the
// shorter word ends, and the last comparison then holds only if both ended there: "WAV" against
// "WAVE" compares the terminator with 'E' and fails.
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

// Minutes are widened before multiplying, so even INT32_MAX of them fits. Seconds and frames past
// 59 and 74 are not refused but carry over: 00:75:00 gives 5625, the same as 01:15:00.
int64_t CuePositionFrames(int32_t minutes, int32_t seconds, int32_t frames) {
  return (int64_t{minutes} * 60 + seconds) * kCueFramesPerSecond + frames;
}

int64_t CueFramesToBlocks(int64_t frames, int32_t sampleRate) {
  if (frames <= 0 || sampleRate <= 0) return 0;
  // Whole seconds and the frames left, so that nothing overflows before
  // the result would.
  const int64_t seconds = frames / kCueFramesPerSecond;
  const int64_t rest = frames % kCueFramesPerSecond;
  // The limit keeps one second's blocks free for the remainder, which adds less than sampleRate.
  // For 100 frames at 44100, one second and 25 frames give 44100 + 14700 = 58800.
  if (seconds > (INT64_MAX - sampleRate) / sampleRate) return INT64_MAX;
  return seconds * sampleRate + rest * sampleRate / kCueFramesPerSecond;
}

std::string CueFramesText(int64_t frames) {
  if (frames < 0) return "?";
  char text[64];
  // Minutes do not roll over into hours and two digits are only the least width: 450000 frames
  // print as "100:00:00".
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, frames / 75 / 60, frames / 75 % 60,
                frames % 75);
  return text;
}

CueTrackSpan CueTrackSpanOf(const CueDocument& document, size_t index) {
  CueTrackSpan span;
  const std::vector<CueTrackEntry>& tracks = document.tracks;
  if (index >= tracks.size()) return span;
  const CueTrackEntry& own = tracks[index];
  bool firstInFile = true;
  // Tracks read before any FILE line share file -1, so they count as lying in one file here.
  for (size_t k = 0; k < index && firstInFile; ++k) firstInFile = tracks[k].file != own.file;
  // Callers must have checked that index01 is not negative, since it is used as a subscript.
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
    // The end is the next track's INDEX 01, so audio from its INDEX 00 up to there plays with this
    // track. An end at or before the start is returned as it is; FinishSheet turns it into the
    // track's problem.
    if (next.index01 >= 0 && next.file == own.file) {
      span.endFrames = frames(next);
      span.endLine = next.indexes[static_cast<size_t>(next.index01)].line;
    }
  }
  return span;
}

int64_t CueTrackRange::StartBlock(int32_t sampleRate) const {
  // The -1 has to be passed on here, because CueFramesToBlocks would turn it into block 0.
  return startFrames < 0 ? -1 : CueFramesToBlocks(startFrames, sampleRate);
}

int64_t CueTrackRange::FinishBlock(int32_t sampleRate) const {
  return endFrames < 0 ? -1 : CueFramesToBlocks(endFrames, sampleRate);
}

void FillCueTrackRange(const CueDocument& document, uint32_t trackCount, int32_t track, CueTrackRange* range) {
  range->track = track;
  range->trackCount = trackCount;
  range->numberText.clear();
  range->startFrames = -1;
  range->endFrames = -1;
  range->trackFrames = 0;
  range->problem.clear();
  range->line = 0;
  range->endLine = 0;
  // The sign is tested first, as a negative track cast to unsigned would become a huge number.
  // Returning here leaves both ends at -1, which means the whole file, and leaves fileIndex as the
  // caller had it.
  if (track <= 0 || static_cast<uint32_t>(track) > trackCount || static_cast<size_t>(track) > document.tracks.size())
    return;
  const CueTrackEntry& own = document.tracks[static_cast<size_t>(track - 1)];
  range->numberText = own.numberText;
  range->fileIndex = own.file;
  const CueTrackSpan span = CueTrackSpanOf(document, static_cast<size_t>(track - 1));
  range->line = span.startLine;
  range->endLine = span.endLine;
  // A problem does not stop the filling: a data track that has a place still gets its start and
  // end.
  if (!own.problem.empty()) range->problem = document.Where({own.problemLine, document.Utf8(own.problem)});
  if (!span.placed) {
    // Without INDEX 01 the track has no place (in a refused sheet it may
    // not have been told so).
    if (range->problem.empty())
      range->problem = document.Where({own.line, "TRACK " + own.numberText + " has no INDEX 01"});
    return;
  }
  range->startFrames = span.startFrames;
  range->endFrames = span.endFrames;
  // |end - start|, the end of a track that runs to the end of its file
  // counting as 0 (CueTrackDurationFrames takes the start off the file).
  range->trackFrames = std::max<int64_t>(span.endFrames, 0) - span.startFrames;
  // A track from frame 4500 to the end of its file gives 0 - 4500, stored as 4500.
  if (range->trackFrames < 0) range->trackFrames = -range->trackFrames;
}

std::string CueTrackBeyondBlocks(const CueTrackRange& range, int32_t sampleRate) {
  if (range.track <= 0) return "";
  const std::string name = "TRACK " + range.numberText;
  // At 44100 the last start accepted is 811:35:58, block 2147483604; one frame more passes the
  // limit. A position saturated to INT64_MAX is caught here too, and an end of -1 never is.
  if (range.StartBlock(sampleRate) > kCueMaxBlock)
    return range.sheetFileName + ":" + std::to_string(range.line) + ": " + name + " starts at " +
           CueFramesText(range.startFrames) + ", beyond what an audio file can hold";
  if (range.FinishBlock(sampleRate) > kCueMaxBlock)
    return range.sheetFileName + ":" + std::to_string(range.endLine) + ": " + name + " ends at " +
           CueFramesText(range.endFrames) + ", beyond what an audio file can hold";
  return "";
}

std::string CueTrackPastEnd(const CueTrackRange& range, const std::string& audioFile) {
  return range.sheetFileName + ":" + std::to_string(range.line) + ": the track starts at or after the end of " +
         audioFile + " (the sheet does not fit its audio)";
}

int64_t CueTrackDurationFrames(const CueTrackRange& range, int64_t fileBlocks, int32_t sampleRate) {
  const int64_t finish = range.FinishBlock(sampleRate);
  // An end past the file's last block falls through, so the length is then counted from the audio
  // really there. With 441000 blocks at 44100 and a start at frame 150 (block 88200), 352800
  // blocks remain, which is 600 frames.
  if (finish != -1 && finish <= fileBlocks) return range.trackFrames;
  if (sampleRate <= 0) return 0;
  const int64_t start = std::max<int64_t>(range.StartBlock(sampleRate), 0);
  return fileBlocks > start ? (fileBlocks - start) * kCueFramesPerSecond / sampleRate : 0;
}

}  // namespace cue
