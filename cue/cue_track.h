#pragma once
// One track of a CUE sheet as a stretch of its audio file: the file's name,
// its type, the block range and the duration, and a decoder limited to it.
// Shared by the "CUE" demuxer and the whole-file tools ('SHEET.cue|N').
#include <cstdint>
#include <memory>
#include <string>

#include "ape/ape.hpp"
#include "cue/cue_document.h"

namespace cue {

// Results, in the framework's convention (negated C runtime error numbers).
enum CueTrackResult : int32_t {
  kCueTrackOk = 0,
  kCueTrackFailed = -1,        // no APE file found or decodable, name too long
  kCueTrackIoError = -5,       // the sheet is refused, the track has no INDEX 01,
                               // the decoder cannot seek
  kCueTrackNoMemory = -12,     // the sheet or a stream cannot be allocated
  kCueTrackOutOfRange = -22,   // track number below 0 or above the track count
  kCueTrackBadFileType = -42,  // no FILE line for the track, a data track, or a
                               // type other than APE or WAVE with no APE file found
};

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

// Sheet positions are CD frames of 1/75 s; blocks are counted at 44,100
// per second whatever the audio file's rate (588 per CD frame).
constexpr int32_t kCueBlocksPerSecond = 44100;
constexpr int32_t kCueBlocksPerFrame = 588;
constexpr int32_t kCueFramesPerSecond = 75;
constexpr int64_t kCueMicrosecondsPerFrame = 13333;
// Blocks a packet of the demuxer carries.
constexpr int32_t kCuePacketBlocks = 10240;
// Longest audio file name, in characters, that the file layer takes.
constexpr size_t kCueMaxFileName = 259;

int64_t CuePositionFrames(int32_t minutes, int32_t seconds, int32_t frames);
// The block of a position, saturated to the 32-bit range.
int32_t CuePositionBlock(int32_t minutes, int32_t seconds, int32_t frames);

// The directory part of a sheet's file name, its last separator included
// ("/" here, "\" or "/" on Windows); "" without one.
std::string CueSheetDirectory(const std::string& sheetFileName);

// Where a track of a document lies in its file, in CD frames. The first
// track of a file starts at the file's start, with or without an INDEX 01;
// any other track at its INDEX 01. A track ends at the next track's INDEX
// 01 when that lies in the same file, else at the end of its file.
// Whether a FILE name is a full path of its own (on Windows a drive or a
// leading separator, elsewhere a leading "/"), which is used as it is
// rather than behind the sheet's folder.
bool CueIsAbsolutePath(const std::string& name);
// The path a FILE name stands for: the name behind the sheet's folder, or a
// full path as it is.
std::string CueAudioPath(const std::string& sheetFileName, const std::string& name);

struct CueTrackSpan {
  bool placed = false;       // false: a later track of its file without INDEX 01
  int64_t startFrames = 0;
  int64_t endFrames = -1;    // -1: the end of its file
  int32_t startLine = 0;     // the INDEX 01 line, else the TRACK line
  int32_t endLine = 0;       // the next track's INDEX 01 line that ends it
};
CueTrackSpan CueTrackSpanOf(const CueDocument& document, size_t index);

// The block of a position in CD frames, not saturated.
constexpr int64_t CueFramesToBlocks(int64_t frames) { return frames * kCueBlocksPerFrame; }
// Largest block a track may start or end at: APE files count their blocks
// in 32 bits.
constexpr int64_t kCueMaxBlock = INT32_MAX;

struct CueTrackRange {
  int32_t track = 0;        // 0 stands for the whole file
  uint32_t trackCount = 0;  // tracks in the sheet
  std::string sheetFileName;
  std::string audioFileName;  // the sheet's directory + the FILE name as written
  std::string fileName;       // the FILE name as written ("" without one)
  std::string typeWord;       // its type word
  int32_t fileType = kCueFileOther;
  int32_t fileIndex = -1;     // the FILE line among the sheet's, from 0
  bool sheetIsUtf8 = true;    // the encoding of fileName
  bool embedded = false;      // the sheet is in the tag of the APE file sheetFileName
  int32_t startBlock = -1;   // -1: the start of the file
  int32_t finishBlock = -1;  // exclusive; -1: the end of the file
  int64_t trackFrames = 0;   // |end - start| in CD frames; 0 for track 0
  // Why the track cannot be played, "SHEET:LINE: ..."; "" when it can.
  std::string problem;
  // The line that places the track: its INDEX 01 line, else its TRACK
  // line (0 for track 0); and the line that ends it (the next track's
  // INDEX 01 line), 0 when it runs to the end of its file.
  int32_t line = 0;
  int32_t endLine = 0;
};

struct CueSheet;

// The range of `track` (0: the whole file) of a loaded sheet: the track's
// file, its first block (block 0 of the file for the first track whose INDEX
// 01 lies in it, else its INDEX 01) and its end (the next track's INDEX 01 in
// the same file, else the end of the file). A track the sheet does not hold
// gives the whole file.
void FillCueTrackRange(const CueSheet& sheet, int32_t track, CueTrackRange* range);
// The same on a document of which the first `trackCount` tracks count.
void FillCueTrackRange(const CueDocument& document, uint32_t trackCount, int32_t track, CueTrackRange* range);

// Loads the sheet and works out the range of `track`. `error` (optional)
// receives a message on failure (see OpenCueTrack). With anyFormat the
// FILE line's type is not judged and no audio file is looked for: the
// caller finds one that it reads, of whatever format.
int32_t ResolveCueTrack(const char* sheetFileName, int32_t track, CueTrackRange* range,
                        std::string* error = nullptr, bool anyFormat = false);
// The same on a sheet read already: `document` (one that loaded, of which
// the first `trackCount` tracks count) of the file `sheetFileName`. No
// sheet is read again, so that going through every track of a sheet reads
// and parses it once.
int32_t ResolveCueTrackIn(const CueDocument& document, uint32_t trackCount, const std::string& sheetFileName,
                          int32_t track, CueTrackRange* range, std::string* error = nullptr, bool anyFormat = false);

// "SHEET:LINE: the track starts at or after the end of AUDIO (the sheet does
// not fit its audio)": why a track whose start lies at or past the end of
// its audio file cannot be played.
std::string CueTrackPastEnd(const CueTrackRange& range, const std::string& audioFile);

// Track duration in CD frames: the track's own length (|end - start|), or
// for a track that runs to the end of its file (or past it), and for the
// whole file, the blocks of the file after its start, in whole CD frames.
// Never negative.
int64_t CueTrackDurationFrames(const CueTrackRange& range, int64_t fileBlocks, int32_t sampleRate);

struct CueTrackStream {
  ape::Decoder decoder;  // the audio file, through the library's public face
  CueTrackRange range;
  std::string audioFile;  // the file opened, UTF-8
  int32_t blockAlign = 0;
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t bitsPerSample = 0;
  int64_t firstBlock = 0;   // the track's first block in the file
  int64_t totalBlocks = 0;  // blocks of the track
  int64_t durationFrames = 0;
  int64_t durationMicroseconds = 0;
  // The canonical WAV header of a file holding just the track.
  uint8_t wavHeader[44] = {};

  // Up to `blocks` blocks of the track from where it stands: the number
  // delivered, 0 at the track's end, or a negative status of the library.
  // Failed frames come as silence; the decoder reports them.
  int64_t Read(void* pcm, size_t blocks);
  // Moves to block `block` of the track (0 .. totalBlocks): 0 or a status.
  int Seek(uint64_t block);
  // The block of the track the next read starts at.
  uint64_t Tell() const;
};

// Resolves the track, finds its audio file (cue_audio_file.h), opens it with
// the library's decoder and puts it at the start of the track. A message that a line of the sheet is the reason for begins with
// "SHEET:LINE: " (CueReasonNamesLine); the others are the reason alone.
// toStart false leaves the decoder at the file's start, decoding nothing
// of the track: for checking that a track opens before any is played.
int32_t OpenCueTrack(const char* sheetFileName, int32_t track, CueTrackStream* stream,
                     std::string* error = nullptr, bool toStart = true);

// Whether a failure message of OpenCueTrack begins with "SHEET:LINE: ".
bool CueReasonNamesLine(const std::string& sheetFileName, const std::string& reason);

// OpenCueTrack on an address "SHEET|N" split by ParseTrackAddress
// (track_address.h); N = 0 or no track number: the whole file.
int32_t OpenCueTrackDecompressor(const char* address, CueTrackStream* stream,
                                 std::string* error = nullptr);

}  // namespace cue
