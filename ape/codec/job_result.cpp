/*
 * Turns a job's raw counts into block ranges and warning lines. DescribeProblems reports failed
 * frames first, then a cut file, then header disagreements, and uses FrameSpan to place frames in
 * time.
 */
#include "ape/codec/job_result.h"

#include <algorithm>

#include "ape/container/block_time.h"

namespace ape {

// Widened before multiplying, since frame times length can pass 32 bits. Both ends are clamped:
// with 100 blocks per frame and 250 in all, frame 2 is [200, 250) and frame 3 the empty [250,
// 250).
std::pair<int64_t, int64_t> JobResult::FrameSpan(int32_t frame) const {
  const int64_t first = int64_t{frame} * blocksPerFrame;
  return {std::min(first, totalBlocks), std::min(first + blocksPerFrame, totalBlocks)};
}

std::vector<std::string> DescribeProblems(const JobResult& result) {
  std::vector<std::string> lines;
  const char* silence = result.wroteAudio ? ", written as silence" : "";
  for (int32_t frame : result.failedFrames) {
    if (result.firstLostFrame >= 0 && frame >= result.firstLostFrame) continue;
    // A job that does not give the frame layout names frames by index alone.
    std::string when;
    if (result.blocksPerFrame > 0) {
      const auto [first, end] = result.FrameSpan(frame);
      when = " (" + FormatBlockSpan(first, end, result.sampleRate) + ")";
    }
    lines.push_back("frame " + std::to_string(frame) + when + " failed its check" + silence);
  }
  // The list may hold fewer frames than were counted. With 5000 failed and 4000 listed, 1000 are
  // unlisted, and the line gives the full 5000.
  const int32_t unlisted = result.framesFailed - static_cast<int32_t>(result.failedFrames.size());
  if (unlisted > 0) {
    lines.push_back(std::to_string(result.framesFailed) + " frames failed their check in all");
  }
  if (result.missingBytes > 0) {
    const std::string missing = std::to_string(result.missingBytes) + " bytes are missing";
    // The lost span runs from the start of the cut frame to the end of the audio, as that frame
    // cannot be decoded in part.
    if (result.firstLostFrame >= 0) {
      const int64_t first = result.FrameSpan(result.firstLostFrame).first;
      lines.push_back("truncated: the file ends inside frame " + std::to_string(result.firstLostFrame) + " of " +
                      std::to_string(result.totalFrames) + ", " + missing + "; " +
                      FormatBlockSpan(first, result.totalBlocks, result.sampleRate) + " is lost" + silence);
    } else {
      lines.push_back("truncated: " + missing + " at the end of the file");
    }
  }
  // Decoding restores the header as it was stored: which of the two is
  // right, nothing in the file tells.
  for (const WavHeaderMismatch& mismatch : result.headerMismatches) {
    lines.push_back(mismatch.text + (result.wroteAudio ? ", written as stored" : ""));
  }
  return lines;
}

}  // namespace ape
