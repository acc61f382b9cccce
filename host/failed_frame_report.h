#pragma once
// Frames a decoder has found failed while playing, told to the framework's
// message channel as damage (playing goes on: they play as silence). Shared
// by the APE and the CUE input.
#include <cstdint>

#include "ape/ape.h"
#include "ape/container/block_time.h"
#include "framework/log.h"

namespace host {

// Logs the failures the decoder has found in what it delivered since the
// last call, each with its place in time. A frame lost to a cut file is
// told with the cut (by the caller), not here.
inline void ReportFailedFrames(void* context, ape_decoder* decoder, int32_t sampleRate) {
  ape_frame_failure failure;
  while (ape_decoder_next_failure(decoder, &failure) == 1) {
    if (failure.reason == APE_ERROR_TRUNCATED) continue;
    av_log(context, AV_LOG_WARNING, "frame %d (%s) failed its check and plays as silence", int(failure.frame),
           ape::FormatBlockSpan(static_cast<int64_t>(failure.first_block),
                                static_cast<int64_t>(failure.first_block + failure.blocks), sampleRate)
               .c_str());
  }
}

}  // namespace host
