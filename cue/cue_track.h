#pragma once
// One track of a CUE sheet as a stretch of its audio file: the file's name,
// its type, the block range and the duration, and a decoder limited to it.
// Shared by the "CUE" demuxer and the whole-file tools ('SHEET.cue|N').
#include <cstdint>
#include <memory>
#include <string>

#include "ape/ape.hpp"
#include "cue/reader/cue_document.h"
#include "cue/reader/cue_range.h"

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

// A CD frame in microseconds, as the host's durations count it.
constexpr int64_t kCueMicrosecondsPerFrame = 13333;
// Blocks a packet of the demuxer carries.
constexpr int32_t kCuePacketBlocks = 10240;
// Longest audio file name, in characters, that the file layer takes.
constexpr size_t kCueMaxFileName = 259;

// The directory part of a sheet's file name, its last separator included
// ("/" here, "\" or "/" on Windows); "" without one.
std::string CueSheetDirectory(const std::string& sheetFileName);

// Whether a FILE name is a full path of its own (on Windows a drive or a
// leading separator, elsewhere a leading "/"), which is used as it is
// rather than behind the sheet's folder.
bool CueIsAbsolutePath(const std::string& name);
// The path a FILE name stands for: the name behind the sheet's folder, or a
// full path as it is.
std::string CueAudioPath(const std::string& sheetFileName, const std::string& name);

struct CueSheet;

// The range of `track` (0: the whole file) of a loaded sheet, as
// FillCueTrackRange of its document gives it.
void FillCueTrackRange(const CueSheet& sheet, int32_t track, CueTrackRange* range);

// Loads the sheet and works out the range of `track`, in CD frames: its
// blocks come with the rate of its audio (CueTrackRange::StartBlock), and
// so do the problems that rate decides (CueTrackBeyondBlocks), which the
// openers check. `error` (optional) receives a message on failure (see
// OpenCueTrack). With anyFormat the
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
// the library's decoder and puts it at the start of the track, its
// positions counted at the file's rate. A track that starts at or after
// the end of the file, or at a block no file can hold, is refused. A
// message that a line of the sheet is the reason for begins with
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
