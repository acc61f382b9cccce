// An APE file's PCM through the library's decoder.
#include "ape/convert/ape_pcm_source.h"

#include "ape/codec/console.h"

namespace ape {
namespace {

// Most failed frames listed; the count goes on past it.
constexpr size_t kMaxListedFrames = 4096;

// The library's reason for the last failure, naming the file.
std::string Failure(const std::string& path, int code) {
  // The path is added only to the fallback text; a detail from the library is passed on unchanged.
  const std::string detail = ape_last_error_detail();
  return !detail.empty() ? detail : path + ": " + ape_strerror(code);
}

}  // namespace

// Returns a source ready to read from, or null with *error set.
std::unique_ptr<ApePcmSource> ApePcmSource::Open(const std::string& path, int32_t threads, std::string* error) {
  std::unique_ptr<ApePcmSource> source(new ApePcmSource());
  int code = APE_OK;
  source->decoder_.reset(
      ape_decoder_open_file(CommandLineTextToUtf8(path.c_str()).c_str(), APE_OPEN_NO_TAGS, &code));
  // A failed query drops the decoder and leaves its own code in place of the opening's, so the one
  // check below serves both failures.
  if (source->decoder_ && (code = ape_decoder_get_info(source->decoder_.get(), &source->info_)) != APE_OK)
    source->decoder_.reset();
  if (!source->decoder_) {
    *error = Failure(path, code);
    return nullptr;
  }
  // With 1 or less the decoder keeps its own default.
  if (threads > 1) ape_decoder_set_threads(source->decoder_.get(), static_cast<unsigned>(threads));
  const ape_stream_info& info = source->info_;
  source->path_ = path;
  source->kind_ = InputKind::Ape;
  source->format_.sampleRate = static_cast<int32_t>(info.sample_rate);
  source->format_.channels = static_cast<int32_t>(info.channels);
  source->format_.bitsPerSample = static_cast<int32_t>(info.bits_per_sample);
  source->totalBlocks_ = static_cast<int64_t>(info.total_blocks);

  // Preset to span the whole file, blocks 0 up to totalBlocks; Damage later fills in only
  // failures, missing bytes and status.
  JobResult& damage = source->damage_;
  damage.sampleRate = source->format_.sampleRate;
  damage.blocksPerFrame = static_cast<int32_t>(info.blocks_per_frame);
  damage.totalBlocks = source->totalBlocks_;
  damage.totalFrames = static_cast<int32_t>(info.total_frames);
  damage.framesChecked = damage.totalFrames;
  damage.firstBlock = 0;
  damage.endBlock = damage.totalBlocks;
  damage.audioBlocks = damage.totalBlocks;
  return source;
}

// Counts are in blocks, not bytes, so out must hold blocks times the block size. A negative result
// is an error code: its text goes to error_ and the caller sees -1.
int64_t ApePcmSource::Read(uint8_t* out, int64_t blocks) {
  if (blocks <= 0) return 0;
  const int64_t got = ape_decoder_read(decoder_.get(), out, static_cast<size_t>(blocks));
  if (got < 0) error_ = Failure(path_, static_cast<int>(got));
  return got < 0 ? -1 : got;
}

bool ApePcmSource::Seek(int64_t block) {
  // totalBlocks_ itself is accepted as the position after the last block. Other values outside the
  // range are refused before the decoder is asked, and error_ stays as it was.
  if (block < 0 || block > totalBlocks_) return false;
  const int code = ape_decoder_seek(decoder_.get(), static_cast<uint64_t>(block));
  if (code != APE_OK) error_ = Failure(path_, code);
  return code == APE_OK;
}

// May be called repeatedly: new failures add to the stored count and list, while the truncation
// values are assigned afresh, so nothing is counted twice.
JobResult ApePcmSource::Damage() {
  // The decoder hands each failure on once: they are kept here.
  ape_frame_failure failure{};
  while (ape_decoder_next_failure(decoder_.get(), &failure) == 1) {
    ++damage_.framesFailed;
    // With 5000 failures, framesFailed reads 5000 and the list holds the first 4096.
    if (damage_.failedFrames.size() < kMaxListedFrames)
      damage_.failedFrames.push_back(static_cast<int32_t>(failure.frame));
  }
  ape_file_state state{};
  if (ape_decoder_get_file_state(decoder_.get(), &state) == APE_OK && state.truncated) {
    damage_.missingBytes = static_cast<int64_t>(state.missing_bytes);
    // An index at or past the frame count means that no frame is lost: of 100 frames, 99 is kept
    // and 100 becomes -1.
    damage_.firstLostFrame =
        state.first_lost_frame < info_.total_frames ? static_cast<int32_t>(state.first_lost_frame) : -1;
  }
  // Missing bytes alone are enough for the failed status, even when no frame failed to decode.
  damage_.status = damage_.framesFailed > 0 || damage_.missingBytes > 0 ? kJobFramesFailed : kJobOk;
  return damage_;
}

}  // namespace ape
