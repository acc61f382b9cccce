#include "ape/codec/cue_decode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ape/codec/console.h"
#include "ape/codec/file_system.h"
#include "ape/container/error_code.h"
#include "ape/decoder/frame_decompressor.h"
#include "ape/output/output_file.h"
#include "cue/cue_track.h"
#include "cue/track_address.h"

namespace ape {
namespace {
constexpr int32_t kChunkBlocks = 10240;

void NoteFailure(JobResult* result, int32_t frame) {
  if (!result->failedFrames.empty() && result->failedFrames.back() == frame) return;
  ++result->framesFailed;
  if (result->failedFrames.size() < FrameDecompressor::kMaxListedFailures) result->failedFrames.push_back(frame);
}

}  // namespace

bool IsCueAddress(const char* input) {
  const cue::TrackAddress address = cue::ParseTrackAddress(input);
  // "album.ape|3": a track of the sheet embedded in an APE file.
  if (address.hasTrack) return true;
  const std::string& name = address.file;
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".cue";
}

std::string TrackAddressProblem(const std::string& input) {
  const cue::TrackAddress address = cue::ParseTrackAddress(input);
  if (!address.problem.empty()) {
    // A file whose name holds a "|" is that file.
    if (RegularFileSize(input.c_str()) >= 0) return "";
    return input + ": " + address.problem;
  }
  return "";
}

namespace {

// The output of a track: a caller's sink, or the named output.
JobResult DecodeTrack(const char* address, const char* output, const DecodeOptions& options, DecodeSink* into,
                      const ProgressFn& progress) {
  // The sheet is checked against the output before it is read, its audio
  // file once the sheet has named it.
  const OutputPolicy policy{options.force, false};
  const std::string sheet = cue::ParseTrackAddress(address).file;
  std::string why = CheckOutputTarget(output, policy, {sheet});
  if (!why.empty()) return JobError(why);
  cue::CueTrackStream stream;
  if (cue::OpenCueTrackDecompressor(address, &stream, &why) != cue::kCueTrackOk) {
    // A reason that a line of the sheet is to blame for names the line.
    if (why.empty()) why = "cannot open the track";
    return JobError(cue::CueReasonNamesLine(sheet, why) ? why : std::string(address) + ": " + why);
  }
  Decompressor* decoder = stream.decompressor.get();
  const int32_t blockAlign = stream.blockAlign;
  const auto total = static_cast<int32_t>(decoder->GetInfo(InfoId::DecodeTotalBlocks));
  const auto blocksPerFrame = static_cast<int32_t>(decoder->GetInfo(InfoId::BlocksPerFrame));
  const int32_t start = std::max(stream.range.startBlock, 0);
  const uint8_t silence = stream.bitsPerSample == 8 ? 0x80 : 0;
  if (blockAlign <= 0 || blocksPerFrame <= 0 || total < 0) return JobError(std::string(address) + ": malformed APE header");

  why = CheckOutputTarget(output, policy, {stream.range.audioFileName, stream.audioFile});
  if (!why.empty()) return JobError(why);
  std::unique_ptr<OutputFileSink> opened;
  if (into == nullptr) {
    std::unique_ptr<OutputFile> file = OpenOutput(output, policy, &why);
    if (file == nullptr) return JobError(why);
    opened = std::make_unique<OutputFileSink>(std::move(file));
  }
  DecodeSink* sink = into != nullptr ? into : opened.get();
  auto write = [&](const void* data, size_t bytes) { return sink->Write(data, bytes); };
  if (!write(stream.wavHeader, sizeof stream.wavHeader)) return JobError(sink->Failure());

  auto* frames = dynamic_cast<FrameDecompressor*>(decoder);
  JobResult result;
  // Failed frames are frames of the audio file, reported with their times.
  result.blocksPerFrame = blocksPerFrame;
  result.sampleRate = stream.sampleRate;
  result.totalBlocks = decoder->GetInfo(InfoId::TotalBlocks);
  result.wroteAudio = true;
  std::vector<uint8_t> buffer(static_cast<size_t>(kChunkBlocks) * static_cast<size_t>(blockAlign));
  int32_t pos = 0;  // blocks of the track written so far
  // Writes silence up to the end of the frame holding block `pos` (a frame
  // the decoder could not deliver) and places the decoder after it.
  auto skipFailedFrame = [&]() -> bool {
    const int64_t absolute = static_cast<int64_t>(pos) + start;
    NoteFailure(&result, static_cast<int32_t>(absolute / blocksPerFrame));
    const int64_t frameEnd = (absolute / blocksPerFrame + 1) * blocksPerFrame - start;
    const auto next = static_cast<int32_t>(std::min<int64_t>(frameEnd, total));
    std::fill(buffer.begin(), buffer.end(), silence);
    while (pos < next) {
      const int32_t n = std::min(next - pos, kChunkBlocks);
      if (!write(buffer.data(), static_cast<size_t>(n) * blockAlign)) return false;
      pos += n;
    }
    return true;
  };
  while (pos < total) {
    int32_t got = 0;
    const int32_t code = decoder->GetData(buffer.data(), std::min(kChunkBlocks, total - pos), &got);
    if (got > 0) {
      if (!write(buffer.data(), static_cast<size_t>(got) * blockAlign)) return JobError(sink->Failure());
      pos += got;
    }
    if (code == ErrorCode::Success || code == ErrorCode::InvalidChecksum) {
      if (got <= 0) return JobError(std::string(address) + ": decoding stopped early");
    } else if (frames != nullptr) {
      return JobError(std::string(address) + ": decoding failed (error " + std::to_string(code) + ")");
    } else {
      // The decoder refused a frame: silence in its place, and carry on at the
      // next frame, skipping any that cannot be decoded either.
      do {
        if (!skipFailedFrame()) return JobError(sink->Failure());
      } while (pos < total && decoder->Seek(pos) != ErrorCode::Success);
    }
    if (progress) progress(pos, total);
  }
  if (frames != nullptr) {
    result.framesFailed = frames->FailedFrameCount();
    result.failedFrames = frames->FailedFrames();
  }
  if (!sink->Commit()) return JobError(sink->Failure());
  if (result.framesFailed > 0) result.status = kJobFramesFailed;
  return result;
}
}  // namespace

JobResult DecodeCueTrack(const char* address, const char* output, const DecodeOptions& options,
                         const ProgressFn& progress) {
  return DecodeTrack(address, output, options, nullptr, progress);
}

JobResult DecodeCueTrackToSink(const char* address, const char* output, DecodeSink* sink,
                               const DecodeOptions& options, const ProgressFn& progress) {
  return DecodeTrack(address, output, options, sink, progress);
}

}  // namespace ape
