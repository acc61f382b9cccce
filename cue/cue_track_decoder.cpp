// Opening a sheet's track for decoding: the audio file by name through the
// library's public decoder, the track's place in it and the stream's description.
#include <algorithm>
#include <vector>

#include "cue/cue_audio_file.h"
#include "cue/cue_sheet.h"
#include "cue/reader/cue_text.h"
#include "cue/cue_track.h"
#include "cue/track_address.h"

namespace cue {
namespace {

int32_t Fail(std::string* error, int32_t result, std::string message) {
  if (error) *error = std::move(message);
  return result;
}

}  // namespace

int32_t OpenCueTrack(const char* sheetFileName, int32_t track, CueTrackStream* stream,
                     std::string* error, bool toStart) {
  if (!stream) return Fail(error, kCueTrackFailed, "no stream given");
  *stream = CueTrackStream{};
  int32_t resolved = ResolveCueTrack(sheetFileName, track, &stream->range, error);
  if (resolved != kCueTrackOk) return resolved;
  const CueTrackRange& range = stream->range;

  // The audio: the file holding an embedded sheet, or the first file found
  // for the track's FILE line that is an APE file.
  std::vector<CueAudioCandidate> candidates;
  size_t tooLong = 0;
  std::vector<std::string> notRegular;
  if (range.embedded) {
    const std::u16string wide = CueSystemNameToWide(range.sheetFileName);
    candidates.push_back({wide, Utf16ToUtf8(wide)});
  } else {
    candidates = CueAudioCandidates(range.sheetFileName, range.fileName, range.sheetIsUtf8, &tooLong, {".ape"},
                                    &notRegular);
  }
  std::string refusal;
  for (const CueAudioCandidate& candidate : candidates) {
    int status = APE_OK;
    ape::Decoder decoder = ape::Decoder::OpenFile(candidate.shownName.c_str(), 0, &status);
    if (decoder) {
      stream->decoder = std::move(decoder);
      stream->audioFile = candidate.shownName;
      break;
    }
    // An APE file the decoders refuse is named with the reason; anything
    // else is no APE file, and the next candidate is tried.
    if (refusal.empty() && status != APE_ERROR_OPEN && status != APE_ERROR_NOT_APE) refusal = ape::LastErrorDetail();
  }
  if (!stream->decoder) {
    if (!refusal.empty()) return Fail(error, kCueTrackFailed, refusal);
    return Fail(error, kCueTrackFailed,
                CueAudioNotFound(SheetTextToUtf8(range.fileName, range.sheetIsUtf8), candidates, tooLong, "APE file",
                                 notRegular));
  }
  const ape_stream_info info = stream->decoder.Info();
  const auto total = static_cast<int64_t>(info.total_blocks);
  const auto rate = static_cast<int32_t>(info.sample_rate);
  // The positions count in the file's blocks. A track placed where no file
  // has audio, or at or past the end of this one, has nothing to play: the
  // sheet does not fit the file.
  if (const std::string beyond = CueTrackBeyondBlocks(range, rate); !beyond.empty()) {
    stream->decoder = ape::Decoder();
    return Fail(error, kCueTrackIoError, beyond);
  }
  const int64_t start = range.StartBlock(rate), finish = range.FinishBlock(rate);
  if (track > 0 && start >= total) {
    stream->decoder = ape::Decoder();
    return Fail(error, kCueTrackIoError, CueTrackPastEnd(range, stream->audioFile));
  }
  const int64_t first = start < 0 ? 0 : std::min<int64_t>(start, total);
  const int64_t end = finish < 0 ? total : std::min<int64_t>(finish, total);
  stream->firstBlock = first;
  stream->totalBlocks = std::max<int64_t>(end - first, 0);
  if (toStart && stream->decoder.Seek(static_cast<uint64_t>(first)) != APE_OK) {
    stream->decoder = ape::Decoder();
    return Fail(error, kCueTrackIoError, "cannot seek to the start of the track in " + stream->audioFile);
  }
  stream->blockAlign = static_cast<int32_t>(info.block_align);
  stream->channels = static_cast<int32_t>(info.channels);
  stream->sampleRate = static_cast<int32_t>(info.sample_rate);
  stream->bitsPerSample = static_cast<int32_t>(info.bits_per_sample);
  ape_wav_header_for(&info, static_cast<uint64_t>(stream->totalBlocks), 0, stream->wavHeader, sizeof stream->wavHeader);
  stream->durationFrames = CueTrackDurationFrames(range, total, stream->sampleRate);
  stream->durationMicroseconds = stream->durationFrames * kCueMicrosecondsPerFrame;
  return kCueTrackOk;
}

int64_t CueTrackStream::Read(void* pcm, size_t blocks) {
  const uint64_t end = static_cast<uint64_t>(firstBlock + totalBlocks);
  const uint64_t at = decoder.Tell();
  if (at >= end) return 0;
  return decoder.Read(pcm, static_cast<size_t>(std::min<uint64_t>(blocks, end - at)));
}

int CueTrackStream::Seek(uint64_t block) {
  if (block > static_cast<uint64_t>(totalBlocks)) return APE_ERROR_OUT_OF_RANGE;
  return decoder.Seek(static_cast<uint64_t>(firstBlock) + block);
}

uint64_t CueTrackStream::Tell() const {
  const uint64_t at = decoder.Tell();
  return at > static_cast<uint64_t>(firstBlock) ? at - static_cast<uint64_t>(firstBlock) : 0;
}

bool CueReasonNamesLine(const std::string& sheetFileName, const std::string& reason) {
  const size_t n = sheetFileName.size();
  return reason.size() > n + 1 && reason.compare(0, n, sheetFileName) == 0 && reason[n] == ':' &&
         reason[n + 1] >= '0' && reason[n + 1] <= '9';
}

int32_t OpenCueTrackDecompressor(const char* address, CueTrackStream* stream, std::string* error) {
  const TrackAddress parsed = ParseTrackAddress(address ? address : "");
  return OpenCueTrack(parsed.file.c_str(), parsed.track, stream, error);
}

}  // namespace cue
