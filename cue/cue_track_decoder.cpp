// Opening a sheet's track for decoding: the audio file by name, the decoder
// restricted to the track and the stream's description.
#include <cstring>
#include <new>
#include <vector>

#include "ape/container/ape_info.h"
#include "ape/container/text_convert.h"
#include "ape/container/wave_format.h"
#include "ape/factory/decoder_factory.h"
#include "cue/cue_audio_file.h"
#include "cue/cue_sheet.h"
#include "cue/cue_text.h"
#include "cue/cue_track.h"
#include "cue/track_address.h"

namespace cue {
namespace {

int32_t Fail(std::string* error, int32_t result, std::string message) {
  if (error) *error = std::move(message);
  return result;
}

uint32_t ReadLe(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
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
  if (range.embedded) {
    const std::u16string wide = CueSystemNameToWide(range.sheetFileName);
    candidates.push_back({wide, Utf16ToUtf8(wide)});
  } else {
    candidates = CueAudioCandidates(range.sheetFileName, range.fileName, range.sheetIsUtf8, &tooLong);
  }
  size_t chosen = 0;
  std::unique_ptr<ape::ApeInfo> opened = OpenCueAudio(candidates, &chosen);
  if (!opened)
    return Fail(error, kCueTrackFailed, CueAudioNotFound(SheetTextToUtf8(range.fileName, range.sheetIsUtf8), candidates, tooLong));
  stream->audioFile = candidates[chosen].shownName;
  ape::ApeInfo* info = opened.release();
  int32_t decoderError = 0;
  ape::Decompressor* decoder =
      ape::CreateDecompressor(info, range.startBlock, range.finishBlock, &decoderError);
  if (!decoder) {
    // Without an error code the factory could not allocate the decoder and
    // left the information object with us; otherwise it has destroyed it.
    if (decoderError == 0) delete info;
    return Fail(error, kCueTrackFailed, "no decoder for " + stream->audioFile);
  }
  stream->decompressor.reset(decoder);
  if (toStart && decoder->Seek(0) != 0) {
    stream->decompressor.reset();
    return Fail(error, kCueTrackIoError, "cannot seek to the start of the track in " + stream->audioFile);
  }

  stream->blockAlign = static_cast<int32_t>(decoder->GetInfo(ape::InfoId::BlockAlign));
  if (decoder->GetInfo(ape::InfoId::WavHeaderData, reinterpret_cast<ape::InfoValue>(stream->wavHeader),
                       ape::kCanonicalWavHeaderBytes) == 0) {
    stream->channels = static_cast<int32_t>(ReadLe(stream->wavHeader + 22, 2));
    stream->sampleRate = static_cast<int32_t>(ReadLe(stream->wavHeader + 24, 4));
    stream->bitsPerSample = static_cast<int32_t>(ReadLe(stream->wavHeader + 34, 2));
  } else {
    // A stored header longer than the canonical one does not fit; the file
    // itself knows its format.
    std::memset(stream->wavHeader, 0, sizeof stream->wavHeader);
    stream->channels = static_cast<int32_t>(decoder->GetInfo(ape::InfoId::Channels));
    stream->sampleRate = static_cast<int32_t>(decoder->GetInfo(ape::InfoId::SampleRate));
    stream->bitsPerSample = static_cast<int32_t>(decoder->GetInfo(ape::InfoId::BitsPerSample));
  }
  stream->totalBlocks = decoder->GetInfo(ape::InfoId::DecodeTotalBlocks);
  int64_t lengthMs = decoder->GetInfo(ape::InfoId::LengthMs);
  stream->durationFrames = CueTrackDurationFrames(range, lengthMs);
  stream->durationMicroseconds = stream->durationFrames * kCueMicrosecondsPerFrame;
  return kCueTrackOk;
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
