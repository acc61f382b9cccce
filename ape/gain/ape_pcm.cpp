/*
 * Pulls a whole APE file through the decoder API chunk by chunk and pushes it to the consumer,
 * begin once and then add for each chunk. Failed frames and truncation do not stop the loop: they
 * are gathered after the last read and turn the status into kJobFramesFailed. Errors from opening,
 * reading or the consumer return at once, and the decoder handle closes itself on every path.
 */
#include "ape/gain/ape_pcm.h"

#include <memory>
#include <vector>

#include "ape/ape.h"
#include "ape/codec/console.h"

namespace ape {
namespace {

constexpr size_t kChunkBlocks = 16384;

struct CloseDecoder {
  void operator()(ape_decoder* decoder) const { ape_decoder_close(decoder); }
};

// The library's reason for the last failure, naming the file.
std::string Failure(const std::string& path, int code) {
  const std::string detail = ape_last_error_detail();
  return !detail.empty() ? detail : path + ": " + ape_strerror(code);
}

}  // namespace

JobResult DecodeApePcm(const std::string& path, int32_t threads, const ApePcmConsumer& consumer) {
  int code = APE_OK;
  std::unique_ptr<ape_decoder, CloseDecoder> decoder(
      ape_decoder_open_file(CommandLineTextToUtf8(path.c_str()).c_str(), APE_OPEN_NO_TAGS, &code));
  if (!decoder) return JobError(Failure(path, code));
  ape_stream_info info{};
  if ((code = ape_decoder_get_info(decoder.get(), &info)) != APE_OK) return JobError(Failure(path, code));

  JobResult result;
  result.sampleRate = static_cast<int32_t>(info.sample_rate);
  result.blocksPerFrame = static_cast<int32_t>(info.blocks_per_frame);
  result.totalBlocks = static_cast<int64_t>(info.total_blocks);
  result.totalFrames = static_cast<int32_t>(info.total_frames);
  result.framesChecked = result.totalFrames;
  result.firstBlock = 0;
  result.endBlock = result.totalBlocks;
  result.audioBlocks = result.totalBlocks;

  PcmLayout layout;
  layout.channels = static_cast<int32_t>(info.channels);
  layout.sampleRate = static_cast<int32_t>(info.sample_rate);
  layout.bitsPerSample = static_cast<int32_t>(info.bits_per_sample);
  std::string error;
  if (!consumer.begin(layout, result.totalBlocks, &error)) return JobError(error);
  if (threads > 1) ape_decoder_set_threads(decoder.get(), static_cast<unsigned>(threads));

  // block_align is the bytes of one block over all channels: 16-bit stereo has 4, giving a
  // 65536-byte buffer.
  std::vector<uint8_t> pcm(kChunkBlocks * info.block_align);
  for (;;) {
    const int64_t got = ape_decoder_read(decoder.get(), pcm.data(), kChunkBlocks);
    // A negative count is an error code, so it goes to Failure as it is; 0 means the end of the
    // stream.
    if (got < 0) return JobError(Failure(path, static_cast<int>(got)));
    if (got == 0) break;
    if (!consumer.add(pcm.data(), static_cast<size_t>(got), &error)) return JobError(error);
  }

  ape_frame_failure failure{};
  while (ape_decoder_next_failure(decoder.get(), &failure) == 1) {
    ++result.framesFailed;
    // The list is capped but the count is not: 5000 failures give framesFailed 5000 and 4096
    // listed frames.
    if (result.failedFrames.size() < 4096) result.failedFrames.push_back(static_cast<int32_t>(failure.frame));
  }
  ape_file_state state{};
  if (ape_decoder_get_file_state(decoder.get(), &state) == APE_OK && state.truncated) {
    result.missingBytes = static_cast<int64_t>(state.missing_bytes);
    // A first lost frame at or past total_frames means no frame of the stream is affected, which
    // is stored as -1.
    result.firstLostFrame =
        state.first_lost_frame < info.total_frames ? static_cast<int32_t>(state.first_lost_frame) : -1;
  }
  if (result.framesFailed > 0 || result.missingBytes > 0) result.status = kJobFramesFailed;
  return result;
}

}  // namespace ape
