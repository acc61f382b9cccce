#pragma once
// Frames a decoder has found failed while playing, told to the framework's
// message channel as damage (playing goes on: they play as silence). Shared
// by the APE and the CUE input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ape/ape.hpp"
#include "ape/container/block_time.h"
#include "ape/container/info_id.h"
#include "ape/decoder/frame_decompressor.h"
#include "framework/log.h"

namespace host {

// Logs the failures after the first *reported of the decompressor's list,
// each with its place in time, and counts them in *reported. Frames from
// lostFromFrame - 1 on (lostFromFrame > 0: a cut file's, told at once) are
// passed over.
inline void ReportNewFailedFrames(void* context, ape::FrameDecompressor* decompressor, size_t* reported,
                                  int32_t lostFromFrame = 0) {
  const std::vector<int32_t>& failed = decompressor->FailedFrames();
  const auto rate = int32_t(decompressor->GetInfo(ape::InfoId::SampleRate));
  const auto blocksPerFrame = int64_t(decompressor->GetInfo(ape::InfoId::BlocksPerFrame));
  for (; *reported < failed.size(); ++*reported) {
    const int32_t frame = failed[*reported];
    if (lostFromFrame > 0 && frame >= lostFromFrame - 1) continue;
    const auto blocks = int64_t(decompressor->GetInfo(ape::InfoId::FrameBlocks, frame));
    const int64_t first = frame * blocksPerFrame;
    av_log(context, AV_LOG_WARNING, "frame %d (%s) failed its check and plays as silence", int(frame),
           ape::FormatBlockSpan(first, first + blocks, rate).c_str());
  }
}

// Logs the failures the decoder has found in what it delivered since the
// last call, each with its place in time. A frame lost to a cut file is
// told with the cut (by the caller), not here.
inline void ReportFailedFrames(void* context, ape::Decoder* decoder, int32_t sampleRate) {
  ape_frame_failure failure;
  while (decoder->NextFailure(&failure)) {
    if (failure.reason == APE_ERROR_TRUNCATED) continue;
    av_log(context, AV_LOG_WARNING, "frame %d (%s) failed its check and plays as silence", int(failure.frame),
           ape::FormatBlockSpan(static_cast<int64_t>(failure.first_block),
                                static_cast<int64_t>(failure.first_block + failure.blocks), sampleRate)
               .c_str());
  }
}

}  // namespace host
