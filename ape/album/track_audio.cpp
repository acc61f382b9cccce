#include "ape/album/track_audio.h"

#include <algorithm>
#include <vector>

#include "ape/album/album_image.h"
#include "ape/factory/decoder_factory.h"
#include "ape/container/error_code.h"
#include "ape/decoder/frame_decompressor.h"
#include "cue/cue_track.h"

namespace ape {
namespace {

// An APE image through a decoder limited to the part.
class ApeTrackAudio final : public TrackAudio {
 public:
  ApeTrackAudio(std::unique_ptr<Decompressor> decoder, const AlbumImage& image, int64_t first, int64_t end,
                int32_t level)
      : decoder_(std::move(decoder)) {
    Place(image.format, first, end, image.path, image.kind);
    level_ = level;
    frames_ = dynamic_cast<FrameDecompressor*>(decoder_.get());
    blocksPerFrame_ = static_cast<int32_t>(decoder_->GetInfo(InfoId::BlocksPerFrame));
    fileBlocks_ = decoder_->GetInfo(InfoId::TotalBlocks);
    total_ = static_cast<int32_t>(decoder_->GetInfo(InfoId::DecodeTotalBlocks));
  }

  bool Valid() const { return format_.BlockAlign() > 0 && blocksPerFrame_ > 0 && total_ >= 0; }
  bool ToStart() { return decoder_->Seek(0) == ErrorCode::Success; }
  Decompressor* Decoder() const { return decoder_.get(); }

  int64_t Read(uint8_t* out, int64_t blocks) override {
    const auto want = static_cast<int32_t>(std::min<int64_t>(blocks, total_ - pos_));
    if (want <= 0) return 0;
    if (silenceUntil_ > pos_) return Silence(out, std::min(want, silenceUntil_ - pos_));
    int32_t got = 0;
    const int32_t code = decoder_->GetData(out, want, &got);
    if (code == ErrorCode::Success || code == ErrorCode::InvalidChecksum) {
      if (got <= 0) {
        error_ = audioFile_ + ": decoding stopped early";
        return -1;
      }
      pos_ += got;
      return got;
    }
    if (frames_ != nullptr) {
      error_ = audioFile_ + ": decoding failed (error " + std::to_string(code) + ")";
      return -1;
    }
    // The older decoder refuses a frame: silence to the end of that frame,
    // then on at the next frame it can start.
    int32_t cursor = pos_;
    do {
      const int64_t absolute = cursor + first_;
      NoteFailure(static_cast<int32_t>(absolute / blocksPerFrame_));
      const int64_t frameEnd = (absolute / blocksPerFrame_ + 1) * blocksPerFrame_ - first_;
      cursor = static_cast<int32_t>(std::min<int64_t>(frameEnd, total_));
    } while (cursor < total_ && decoder_->Seek(cursor) != ErrorCode::Success);
    silenceUntil_ = cursor;
    return Silence(out, std::min(want, silenceUntil_ - pos_));
  }

  void Report(JobResult* result) const override {
    result->blocksPerFrame = blocksPerFrame_;
    result->sampleRate = format_.sampleRate;
    result->totalBlocks = fileBlocks_;
    result->firstBlock = first_;
    result->endBlock = first_ + blocks_;
    result->wroteAudio = true;
    if (frames_ != nullptr) {
      result->framesFailed = frames_->FailedFrameCount();
      result->failedFrames = frames_->FailedFrames();
    } else {
      result->framesFailed = failed_;
      result->failedFrames = failedFrames_;
    }
    if (result->framesFailed > 0 && result->status == kJobOk) result->status = kJobFramesFailed;
  }

 private:
  int32_t Silence(uint8_t* out, int32_t blocks) {
    std::fill(out, out + static_cast<size_t>(blocks) * static_cast<size_t>(format_.BlockAlign()),
              static_cast<uint8_t>(format_.bitsPerSample == 8 ? 0x80 : 0));
    pos_ += blocks;
    return blocks;
  }
  void NoteFailure(int32_t frame) {
    if (!failedFrames_.empty() && failedFrames_.back() == frame) return;
    ++failed_;
    if (failedFrames_.size() < FrameDecompressor::kMaxListedFailures) failedFrames_.push_back(frame);
  }

  std::unique_ptr<Decompressor> decoder_;
  FrameDecompressor* frames_ = nullptr;
  int32_t blocksPerFrame_ = 0;
  int64_t fileBlocks_ = 0;
  int32_t total_ = 0;
  int32_t pos_ = 0;           // blocks of the part delivered
  int32_t silenceUntil_ = 0;  // silence is due up to here
  int32_t failed_ = 0;
  std::vector<int32_t> failedFrames_;
};

// Another format through its reader, put at the part's start.
class PcmTrackAudio final : public TrackAudio {
 public:
  PcmTrackAudio(AlbumImage* image, int64_t first, int64_t end) : source_(std::move(image->pcm)) {
    Place(image->format, first, end, image->path, image->kind);
  }

  // Seeks where the format can, else reads up to the start.
  bool ToStart() {
    if (first_ == 0 || source_->Seek(first_)) return true;
    if (!source_->Error().empty()) return Failed(source_->Error());
    std::vector<uint8_t> scratch(static_cast<size_t>(kChunk) * static_cast<size_t>(format_.BlockAlign()));
    for (int64_t left = first_; left > 0;) {
      const int64_t got = source_->Read(scratch.data(), std::min<int64_t>(left, kChunk));
      if (got < 0) return Failed(source_->Error());
      if (got == 0) return Failed("the audio ends before the track starts");
      left -= got;
    }
    return true;
  }

  int64_t Read(uint8_t* out, int64_t blocks) override {
    const int64_t want = std::min(blocks, blocks_ - pos_);
    if (want <= 0) return 0;
    const int64_t got = source_->Read(out, want);
    if (got <= 0) {
      Failed(got < 0 ? source_->Error()
                     : "the audio ends " + std::to_string(blocks_ - pos_) + " samples before the track does");
      return -1;
    }
    pos_ += got;
    return got;
  }

 private:
  static constexpr int64_t kChunk = 16384;
  bool Failed(const std::string& why) {
    error_ = audioFile_ + ": " + why;
    return false;
  }

  std::unique_ptr<PcmSource> source_;
  int64_t pos_ = 0;
};

}  // namespace

std::unique_ptr<TrackAudio> OpenTrackAudio(const std::string& sheet, int32_t position,
                                           const TrackAudioOptions& options, std::string* error) {
  cue::CueTrackRange range;
  if (cue::ResolveCueTrack(sheet.c_str(), position, &range, error, true) != cue::kCueTrackOk) return nullptr;
  std::unique_ptr<AlbumImage> image = OpenAlbumImage(sheet, range.fileName, range.sheetIsUtf8, range.embedded, error);
  if (!image) return nullptr;
  const int64_t fileBlocks = image->totalBlocks;
  if (fileBlocks < 0) {
    *error = image->path + ": the file does not say how long its audio is, so its tracks cannot be placed";
    return nullptr;
  }
  int64_t first = options.firstBlock >= 0 ? options.firstBlock : std::max<int64_t>(range.startBlock, 0);
  int64_t end = options.endBlock >= 0 ? options.endBlock : range.finishBlock < 0 ? fileBlocks : range.finishBlock;
  if (position > 0 && first >= fileBlocks) {
    *error = cue::CueTrackPastEnd(range, image->path);
    return nullptr;
  }
  first = std::min(first, fileBlocks);
  end = std::clamp(end, first, fileBlocks);
  if (options.skip || options.until) {
    BlockRange part;
    const std::string why = ResolveRange(options.skip ? &*options.skip : nullptr,
                                         options.until ? &*options.until : nullptr, end - first,
                                         image->format.sampleRate, &part);
    if (!why.empty()) {
      *error = why;
      return nullptr;
    }
    end = first + part.end;
    first += part.first;
  }

  std::unique_ptr<TrackAudio> audio;
  if (image->ape) {
    int32_t code = 0;
    ApeInfo* info = image->ape.release();
    const auto level = static_cast<int32_t>(info->GetInfo(InfoId::CompressionLevel));
    Decompressor* decoder =
        CreateDecompressor(info, static_cast<int32_t>(first), static_cast<int32_t>(end), &code);
    if (!decoder) {
      // Without an error code the factory could not allocate the decoder and
      // left the information object with us; otherwise it has destroyed it.
      if (code == 0) delete info;
      *error = "no decoder for " + image->path;
      return nullptr;
    }
    auto ape = std::make_unique<ApeTrackAudio>(std::unique_ptr<Decompressor>(decoder), *image, first, end, level);
    if (!ape->Valid()) {
      *error = image->path + ": malformed APE header";
      return nullptr;
    }
    if (options.toStart && !ape->ToStart()) {
      *error = "cannot seek to the start of the track in " + image->path;
      return nullptr;
    }
    audio = std::move(ape);
  } else {
    auto pcm = std::make_unique<PcmTrackAudio>(image.get(), first, end);
    if (options.toStart && !pcm->ToStart()) {
      *error = pcm->Error();
      return nullptr;
    }
    audio = std::move(pcm);
  }
  return audio;
}

}  // namespace ape
