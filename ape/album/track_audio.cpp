/*
 * Delivers the PCM of one track as a bounded stretch of its album image. OpenTrackAudio resolves
 * the track's range from the sheet, opens the image, has PlaceTrackAudio turn the range into
 * blocks [first, end), and passes both to OpenTrackAudioIn, which picks one of two TrackAudio
 * readers. Both stop at the end of the stretch, but the APE reader asks its decoder where it
 * stands, while the other counts the blocks it has delivered. Either must be put at its start with
 * ToStart before Read gives the right audio.
 */
#include "ape/album/track_audio.h"

#include <algorithm>
#include <vector>

#include "ape/album/album_image.h"
#include "ape/ape.hpp"
#include "cue/cue_track.h"

namespace ape {
namespace {

// An APE image through the library's public decoder, read over the part.
class ApeTrackAudio final : public TrackAudio {
 public:
  ApeTrackAudio(Decoder decoder, const AlbumImage& image, int64_t first, int64_t end)
      : decoder_(std::move(decoder)) {
    Place(image.format, first, end, image.path, image.kind);
    const ape_stream_info info = decoder_.Info();
    level_ = static_cast<int32_t>(info.compression_level);
    blocksPerFrame_ = static_cast<int32_t>(info.blocks_per_frame);
    fileBlocks_ = static_cast<int64_t>(info.total_blocks);
  }

  // Checked before any seek or read: callers size their buffers by the block align, so zero must
  // not get through.
  bool Valid() const { return format_.BlockAlign() > 0 && blocksPerFrame_ > 0; }
  bool ToStart() { return decoder_.Seek(static_cast<uint64_t>(first_)) == APE_OK; }

  int64_t Read(uint8_t* out, int64_t blocks) override {
    // Positions here are counted in the file, not in the track. With first_ 1000 and 500 blocks, a
    // decoder at 1400 asked for 300 gives 100. The end > at test keeps the unsigned subtraction
    // from wrapping.
    const uint64_t end = static_cast<uint64_t>(first_ + blocks_);
    const uint64_t at = decoder_.Tell();
    const int64_t want = std::min<int64_t>(blocks, static_cast<int64_t>(end > at ? end - at : 0));
    if (want <= 0) return 0;
    const int64_t got = decoder_.Read(out, static_cast<size_t>(want));
    // Failures are collected before the result is looked at, so those of a read that itself fails
    // are counted too.
    TakeFailures();
    if (got < 0) {
      error_ = LastErrorDetail();
      return -1;
    }
    // At least one block was still due, so 0 is a failure here. Passed on as 0, it would look like
    // the normal end and the output would be short.
    if (got == 0) {
      error_ = audioFile_ + ": decoding stopped early";
      return -1;
    }
    return got;
  }

  void Report(JobResult* result) const override {
    result->blocksPerFrame = blocksPerFrame_;
    result->sampleRate = format_.sampleRate;
    result->totalBlocks = fileBlocks_;
    result->firstBlock = first_;
    result->endBlock = first_ + blocks_;
    result->wroteAudio = true;
    result->framesFailed = failed_;
    result->failedFrames = failedFrames_;
    // Only an Ok status is changed, so a status set earlier is not hidden.
    if (result->framesFailed > 0 && result->status == kJobOk) result->status = kJobFramesFailed;
  }

 private:
  // Limits the list, not the count: failed_ goes on rising after the list is full.
  static constexpr size_t kMaxListedFailures = 4096;
  void TakeFailures() {
    ape_frame_failure failure;
    while (decoder_.NextFailure(&failure)) {
      ++failed_;
      if (failedFrames_.size() < kMaxListedFailures) failedFrames_.push_back(static_cast<int32_t>(failure.frame));
    }
  }

  Decoder decoder_;
  int32_t blocksPerFrame_ = 0;
  int64_t fileBlocks_ = 0;
  int32_t failed_ = 0;
  std::vector<int32_t> failedFrames_;
};

// Another format through its reader, put at the part's start.
class PcmTrackAudio final : public TrackAudio {
 public:
  // Takes the reader out of *image, which leaves image->pcm null; the format and path are still
  // there for Place.
  PcmTrackAudio(AlbumImage* image, int64_t first, int64_t end) : source_(std::move(image->pcm)) {
    Place(image->format, first, end, image->path, image->kind);
  }

  // Seeks where the format can, else reads up to the start.
  bool ToStart() {
    // A failed Seek with an empty Error() is taken as a format that cannot seek, and the blocks
    // before the start are read and dropped. With a start of 40000 the reads ask for at most 16384
    // at a time: 16384, 16384, then 7232. A Seek that leaves an error ends the opening.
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
    // pos_ counts from the track's start, so it is right only when the source stands at first_ on
    // the first call.
    const int64_t want = std::min(blocks, blocks_ - pos_);
    if (want <= 0) return 0;
    const int64_t got = source_->Read(out, want);
    if (got <= 0) {
      // Called for the message alone; its false is not used, since Read reports failure as -1.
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

bool PlaceTrackAudio(const cue::CueTrackRange& range, const AlbumImage& image, const TrackAudioOptions& options,
                     TrackPlace* place, std::string* error) {
  const int64_t fileBlocks = image.totalBlocks;
  if (fileBlocks < 0) {
    *error = image.path + ": the file does not say how long its audio is, so its tracks cannot be placed";
    return false;
  }
  const int32_t rate = image.format.sampleRate;
  if (const std::string beyond = cue::CueTrackBeyondBlocks(range, rate); !beyond.empty()) {
    *error = beyond;
    return false;
  }
  const int64_t finish = range.FinishBlock(rate);
  // A stretch given in the options replaces the sheet's start or end, each on its own. CD frames
  // run at 75 a second, so 150 frames at 44100 Hz are 88200 blocks.
  int64_t first = options.firstFrames >= 0 ? cue::CueFramesToBlocks(options.firstFrames, rate)
                                           : std::max<int64_t>(range.StartBlock(rate), 0);
  // A negative finish means the track runs to the end of the file.
  int64_t end = options.endFrames >= 0 ? cue::CueFramesToBlocks(options.endFrames, rate)
                                       : finish < 0 ? fileBlocks : finish;
  // Position 0, the whole image, is let through, so an image without audio is not refused here.
  if (range.track > 0 && first >= fileBlocks) {
    *error = cue::CueTrackPastEnd(range, image.path);
    return false;
  }
  // The start is limited first because clamp needs its lower bound not above its upper one. An end
  // before the start becomes the start, which gives an empty stretch.
  first = std::min(first, fileBlocks);
  end = std::clamp(end, first, fileBlocks);
  if (options.skip || options.until) {
    BlockRange part;
    const std::string why = ResolveRange(options.skip ? &*options.skip : nullptr,
                                         options.until ? &*options.until : nullptr, end - first,
                                         image.format.sampleRate, &part);
    if (!why.empty()) {
      *error = why;
      return false;
    }
    // ResolveRange counts from the track's start, so both results are added to the old `first`,
    // and `end` must be set before `first` moves. For a track [1000, 5000) and a part [500, 2000)
    // this gives [1500, 3000); in the other order the end would be 3500.
    end = first + part.end;
    first += part.first;
  }
  place->first = first;
  place->end = end;
  return true;
}

std::unique_ptr<TrackAudio> OpenTrackAudioIn(AlbumImage* image, const TrackPlace& place, bool toStart,
                                             std::string* error) {
  // The kind is tested as well because a copied description, or an image already used here once,
  // no longer holds an ApeInfo.
  if (image->ape || image->kind == InputKind::Ape) {
    // The image is read through the library's decoder; the information
    // object that told it is an APE file is not needed any more.
    image->ape.reset();
    int status = APE_OK;
    Decoder decoder = Decoder::OpenFile(image->path.c_str(), 0, &status);
    if (!decoder) {
      *error = LastErrorDetail();
      return nullptr;
    }
    auto ape = std::make_unique<ApeTrackAudio>(std::move(decoder), *image, place.first, place.end);
    if (!ape->Valid()) {
      *error = image->path + ": malformed APE header";
      return nullptr;
    }
    if (toStart && !ape->ToStart()) {
      *error = "cannot seek to the start of the track in " + image->path;
      return nullptr;
    }
    return ape;
  }
  // An image whose reader an earlier track took over arrives here empty, so each further track
  // gets a reader of its own.
  if (!image->pcm) {
    // A reader of its own, of the file found for the sheet before.
    image->pcm = OpenPcmSource(image->path.c_str(), SourceOptions(), error);
    if (!image->pcm) return nullptr;
  }
  auto pcm = std::make_unique<PcmTrackAudio>(image, place.first, place.end);
  if (toStart && !pcm->ToStart()) {
    *error = pcm->Error();
    return nullptr;
  }
  return pcm;
}

std::unique_ptr<TrackAudio> OpenTrackAudio(const std::string& sheet, int32_t position,
                                           const TrackAudioOptions& options, std::string* error) {
  cue::CueTrackRange range;
  if (cue::ResolveCueTrack(sheet.c_str(), position, &range, error, true) != cue::kCueTrackOk) return nullptr;
  std::unique_ptr<AlbumImage> image = OpenAlbumImage(sheet, range.fileName, range.sheetIsUtf8, range.embedded, error);
  if (!image) return nullptr;
  TrackPlace place;
  if (!PlaceTrackAudio(range, *image, options, &place, error)) return nullptr;
  // The image goes away on return. The track can outlive it because it holds its own reader and
  // its own copies of the format and path.
  return OpenTrackAudioIn(image.get(), place, options.toStart, error);
}

}  // namespace ape
