#pragma once
// Where the tracks of a sheet lie in their audio. The sheet gives positions
// in CD frames (1/75 s); they become blocks at the rate of the audio they
// fall in, known once that audio is found: 588 blocks a frame at 44.1 kHz,
// 640 at 48 kHz, the block a position falls in at rates 75 does not divide.
#include <cstdint>
#include <string>

#include "cue/reader/cue_document.h"

namespace cue {

// Codes of the FILE line's type word.
enum CueFileType : int32_t {
  kCueFileOther = 0,
  kCueFileMp3 = 1,
  kCueFileApe = 2,
  kCueFileFlac = 3,
  kCueFileWave = 4,
};

// "WAVE" in any case, "APE", "FLAC" and "MP3" exactly; anything else 0.
int32_t CueFileTypeCode(const char* typeWord);

constexpr int32_t kCueFramesPerSecond = 75;
// The rate a sheet is counted at while its audio is not known (when
// listing a sheet whose audio is missing): CD audio's.
constexpr int32_t kCueCdSampleRate = 44100;

int64_t CuePositionFrames(int32_t minutes, int32_t seconds, int32_t frames);
// The block a position of `frames` (0 or more) CD frames falls in at
// `sampleRate` blocks a second: frames x rate / 75, rounded down (exact at
// 44.1 and 48 kHz); INT64_MAX when that does not fit.
int64_t CueFramesToBlocks(int64_t frames, int32_t sampleRate);
// mm:ss:ff of a count of CD frames; "?" for a negative count.
std::string CueFramesText(int64_t frames);

// Largest block a track may start or end at. Sheets place tracks in 32-bit
// block counts (the strict reading's results rest on it), so a track past
// it is a problem of that track, although the decoders count in 64 bits.
constexpr int64_t kCueMaxBlock = INT32_MAX;

// Where a track of a document lies in its file, in CD frames. The first
// track of a file starts at the file's start, with or without an INDEX 01;
// any other track at its INDEX 01. A track ends at the next track's INDEX
// 01 when that lies in the same file, else at the end of its file.
struct CueTrackSpan {
  bool placed = false;       // false: a later track of its file without INDEX 01
  int64_t startFrames = 0;
  int64_t endFrames = -1;    // -1: the end of its file
  int32_t startLine = 0;     // the INDEX 01 line, else the TRACK line
  int32_t endLine = 0;       // the next track's INDEX 01 line that ends it
};
CueTrackSpan CueTrackSpanOf(const CueDocument& document, size_t index);

struct CueTrackRange {
  int32_t track = 0;        // 0 stands for the whole file
  uint32_t trackCount = 0;  // tracks in the sheet
  std::string numberText;   // of its TRACK line, as written ("" for track 0)
  std::string sheetFileName;
  std::string audioFileName;  // the sheet's directory + the FILE name as written
  std::string fileName;       // the FILE name as written ("" without one)
  std::string typeWord;       // its type word
  int32_t fileType = kCueFileOther;
  int32_t fileIndex = -1;     // the FILE line among the sheet's, from 0
  bool sheetIsUtf8 = true;    // the encoding of fileName
  bool embedded = false;      // the sheet is in the tag of the APE file sheetFileName
  // Its place in CD frames: the first frame (-1: the start of the file, for
  // track 0 and a track without a place) and the end, exclusive (-1: the
  // end of the file).
  int64_t startFrames = -1;
  int64_t endFrames = -1;
  int64_t trackFrames = 0;   // |end - start| in CD frames; 0 for track 0
  // Why the track cannot be played, "SHEET:LINE: ..."; "" when it can.
  // What its audio decides (CueTrackBeyondBlocks, CueTrackPastEnd) is not
  // in it.
  std::string problem;
  // The line that places the track: its INDEX 01 line, else its TRACK
  // line (0 for track 0); and the line that ends it (the next track's
  // INDEX 01 line), 0 when it runs to the end of its file.
  int32_t line = 0;
  int32_t endLine = 0;

  // The first block and the end (exclusive) in audio of `sampleRate`
  // blocks a second; -1 for the file's start and its end.
  int64_t StartBlock(int32_t sampleRate) const;
  int64_t FinishBlock(int32_t sampleRate) const;
};

// The range of `track` (0: the whole file) of a document of which the first
// `trackCount` tracks count: the track's file, its place (block 0 of the
// file for the first track of its file, else its INDEX 01) and its end (the
// next track's INDEX 01 in the same file, else the end of the file). A
// track the sheet does not hold gives the whole file.
void FillCueTrackRange(const CueDocument& document, uint32_t trackCount, int32_t track, CueTrackRange* range);

// "SHEET:LINE: TRACK 03 starts at 99999:00:00, beyond what an audio file
// can hold" (or "ends at", with the line that ends it) for a track whose
// start or end lies past kCueMaxBlock at `sampleRate`; "" otherwise.
std::string CueTrackBeyondBlocks(const CueTrackRange& range, int32_t sampleRate);

// "SHEET:LINE: the track starts at or after the end of AUDIO (the sheet does
// not fit its audio)": why a track whose start lies at or past the end of
// its audio file cannot be played.
std::string CueTrackPastEnd(const CueTrackRange& range, const std::string& audioFile);

// Track duration in CD frames: the track's own length (|end - start|), or
// for a track that runs to the end of its file (or past it), and for the
// whole file, the blocks of the file after its start, in whole CD frames.
// Never negative.
int64_t CueTrackDurationFrames(const CueTrackRange& range, int64_t fileBlocks, int32_t sampleRate);

}  // namespace cue
