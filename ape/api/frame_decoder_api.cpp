// Frame-level decoding: the stream described by the file's header bytes,
// each frame decoded from its own bytes, in any order.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ape/api/status.h"
#include "ape/api/stream_info.h"
#include "ape/common/decompressor.h"
#include "ape/container/ape_header_reader.h"
#include "ape/container/ape_info.h"
#include "ape/container/ape_tag.h"
#include "ape/container/error_code.h"
#include "ape/container/frame_data_check.h"
#include "ape/container/header_span.h"
#include "ape/container/memory_file_io.h"
#include "ape/factory/decoder_factory.h"
#include "ape/frame_decoder.h"

namespace {

// Bytes of the next frame a span carries: the range decoder looks a few
// bytes past the last value it decodes, and the oldest frames end inside a
// word they share with the next.
constexpr uint64_t kSpanSlackBytes = 16;

// The file as far as the decoder may read it: the header bytes from the
// start, and the bytes of the frame being decoded at their place. Anything
// else reads as missing (a short read).
class FrameFileIo final : public ape::FileIo {
 public:
  // The size is what GetSize and seeks from the end report to the decoder; it can be far larger
  // than the header bytes actually held here.
  FrameFileIo(std::vector<uint8_t> header, int64_t size) : header_(std::move(header)), size_(size) {}
  // Keeps only the pointer, so the caller's buffer must stay valid until the next SetFrame. A null
  // pointer takes the frame out of sight again.
  void SetFrame(int64_t offset, const uint8_t* data, size_t size) {
    frameAt_ = offset;
    frame_ = data;
    frameSize_ = size;
  }

  int32_t Open(const ape::WideChar*) override { return -1; }
  int32_t Close() override { return 0; }
  // Each pass copies one run from a single source, the frame or the header, until the count is met
  // or a byte is in neither. With a 1000-byte header and a 500-byte frame at 900, reading 200
  // bytes at 800 takes 100 from the header and then 100 from the frame. A short read still returns
  // 0, so only bytesRead tells of it, and the position moves by what was copied.
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
      const int64_t at = position_ + done;
      const uint8_t* from = nullptr;
      int64_t available = 0;
      // The frame is tried first, so where it overlaps the header bytes its data wins.
      if (frame_ != nullptr && at >= frameAt_ && at < frameAt_ + static_cast<int64_t>(frameSize_)) {
        from = frame_ + (at - frameAt_);
        available = frameAt_ + static_cast<int64_t>(frameSize_) - at;
      } else if (at < static_cast<int64_t>(header_.size())) {
        from = header_.data() + at;
        available = static_cast<int64_t>(header_.size()) - at;
        // The frame's bytes take over where they begin.
        if (frame_ != nullptr && frameAt_ > at) available = std::min<int64_t>(available, frameAt_ - at);
      } else {
        break;
      }
      const auto n = static_cast<uint32_t>(std::min<int64_t>(available, count - done));
      std::memcpy(out + done, from, n);
      done += n;
    }
    if (bytesRead != nullptr) *bytesRead = done;
    position_ += done;
    return 0;
  }
  // Refuses a target below zero or one that would overflow, and leaves the position as it was. A
  // target outside the bytes held is accepted; the next read there simply comes back short.
  int32_t Seek(int64_t distance, ape::SeekOrigin origin) override {
    const int64_t base = origin == ape::SeekOrigin::Current ? position_ : origin == ape::SeekOrigin::End ? size_ : 0;
    if (distance < -base || (distance > 0 && base > INT64_MAX - distance)) return -1;
    position_ = base + distance;
    return 0;
  }
  int64_t GetPosition() override { return position_; }
  int64_t GetSize() override { return size_; }
  int32_t GetName(ape::WideChar* buffer) override {
    buffer[0] = 0;
    return 0;
  }

 private:
  std::vector<uint8_t> header_;
  int64_t size_;
  int64_t position_ = 0;
  int64_t frameAt_ = 0;
  const uint8_t* frame_ = nullptr;
  size_t frameSize_ = 0;
};

}  // namespace

// Members are destroyed in reverse order, so the decoder goes before the two readers declared
// above it, which it reads through.
struct ape_frame_decoder {
  std::unique_ptr<FrameFileIo> io;
  ape::MemoryFileIo noTagIo;
  ape::ApeTag* noTag = nullptr;  // owned by the information object
  const ape::ApeFileInfo* header = nullptr;
  std::unique_ptr<ape::Decompressor> decoder;
  ape_stream_info info{};
  unsigned flags = 0;
  int64_t fileBytes = -1;
  // Backs the text pointer handed out in ape_frame_failure, which therefore holds only as long as
  // this object and until a later failure assigns the string again.
  std::string failureText;

  // Seek table entries do not count the junk ahead of the APE data, so it is added to get a file
  // offset. Gives -1 for a frame the table has no entry for.
  int64_t FrameStart(uint32_t frame) const {
    if (frame >= static_cast<uint32_t>(header->seekTableElements)) return -1;
    return static_cast<int64_t>(header->seekByteTable[static_cast<long>(frame)]) + header->junkHeaderBytes;
  }
};

extern "C" {

// The needed size is stored before the result is judged, so a caller told APE_ERROR_TRUNCATED can
// read it, fetch that many bytes and ask again.
int ape_header_size(const void* bytes, size_t size, uint64_t* header_bytes) {
  if ((bytes == nullptr && size > 0) || header_bytes == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  uint64_t needed = 0;
  const ape::HeaderSpan span = ape::MeasureHeader(static_cast<const uint8_t*>(bytes), size, &needed);
  *header_bytes = needed;
  if (span == ape::HeaderSpan::NotApe) return APE_ERROR_NOT_APE;
  // Covers both a header whose full length is not yet known and one that was measured but is
  // longer than the bytes given.
  if (span == ape::HeaderSpan::NeedMore || needed > size) return APE_ERROR_TRUNCATED;
  return APE_OK;
}

ape_frame_decoder* ape_frame_decoder_new(const void* header, size_t size, uint64_t file_bytes, unsigned flags,
                                         int* error) {
  ape::api::ClearDetail();
  if (header == nullptr || (flags & ~unsigned{APE_OPEN_STRICT | APE_OPEN_NO_TAGS}) != 0) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, header == nullptr ? "no header given" : "unknown flags");
    return nullptr;
  }
  uint64_t needed = 0;
  const int measured = ape_header_size(header, size, &needed);
  if (measured != APE_OK) {
    ape::api::Fail(error, measured,
                   measured == APE_ERROR_NOT_APE ? "not an APE file"
                                                 : "the header takes " + std::to_string(needed) + " bytes, " +
                                                       std::to_string(size) + " given");
    return nullptr;
  }
  // Keeps the conversion to a signed 64-bit size below in range.
  if (file_bytes > static_cast<uint64_t>(ape::kUnknownStreamSize)) {
    ape::api::Fail(error, APE_ERROR_OUT_OF_RANGE, "no file is " + std::to_string(file_bytes) + " bytes long");
    return nullptr;
  }
  try {
    auto decoder = std::make_unique<ape_frame_decoder>();
    decoder->flags = flags;
    // A file size of 0 means the caller does not know it. It is kept as -1, and the reader then
    // reports kUnknownStreamSize instead.
    decoder->fileBytes = file_bytes > 0 ? static_cast<int64_t>(file_bytes) : -1;
    const auto* first = static_cast<const uint8_t*>(header);
    // Copies just the measured header, so the caller may release its buffer after this call and
    // surplus bytes are not kept.
    decoder->io = std::make_unique<FrameFileIo>(std::vector<uint8_t>(first, first + needed),
                                                decoder->fileBytes > 0 ? decoder->fileBytes
                                                                       : ape::kUnknownStreamSize);
    // The tags at the end are not in sight.
    decoder->noTag = new ape::ApeTag(&decoder->noTagIo);
    int32_t code = 0;
    auto* info = new ape::ApeInfo(&code, decoder->io.get(), decoder->noTag);
    if (code != 0) {
      delete info;
      delete decoder->noTag;
      // The failed parse has moved the reader, so it is rewound and the header is parsed a second
      // time, only to learn which failure to report.
      decoder->io->Seek(0, ape::SeekOrigin::Begin);
      ape::ApeHeaderReader reader(decoder->io.get());
      ape::ApeFileInfo scratch;
      reader.Analyze(&scratch);
      const auto failure = reader.LastFailure();
      ape::api::Fail(error, failure == ape::ApeHeaderReader::Failure::None ? APE_ERROR_NOT_APE : APE_ERROR_BAD_HEADER,
                     failure == ape::ApeHeaderReader::Failure::None ? "not an APE file" : reader.LastFailureText());
      return nullptr;
    }
    decoder->header = &info->File();
    // The refusal text and the version are copied before the decoder is created, because the
    // header belongs to info, which may be deleted before the message is built.
    const std::string refusal = ape::DescribeDecoderRefusal(*decoder->header);
    const int32_t version = decoder->header->version;
    int32_t made = 0;
    ape::Decompressor* built = ape::CreateDecompressor(info, -1, -1, &made);
    if (built == nullptr) {
      // With made still 0, info was not taken over and has to be deleted here.
      if (made == 0) delete info;
      ape::api::Fail(error, APE_ERROR_UNSUPPORTED,
                     "cannot decode: " + (refusal.empty() ? "no decoder reads version " + std::to_string(version) + " files" : refusal));
      return nullptr;
    }
    decoder->decoder.reset(built);
    // Setting up places the decoder on the first frame, which is not in
    // sight: the first call may fail for that, the second only when the
    // decoder cannot set up at all.
    uint8_t none[1];
    int32_t got = 0;
    const int32_t started = built->GetData(none, 0, &got);
    // A file without frames is accepted whatever the setup calls return, as there is no first
    // frame to place the decoder on.
    if (decoder->header->totalFrames > 0 && started != 0 && built->GetData(none, 0, &got) != 0) {
      ape::api::Fail(error, refusal.empty() ? ape::api::StatusFromCode(started) : APE_ERROR_UNSUPPORTED,
                     "cannot decode: " + (refusal.empty() ? "the decoder cannot start (error " + std::to_string(started) + ")" : refusal));
      return nullptr;
    }
    // Drops failures noted while setting up without frame data, so that they are not mistaken for
    // those of a frame decoded later.
    std::vector<int32_t> ignored;
    built->TakeFailedFrames(&ignored);
    ape::api::FillStreamInfo(*decoder->header, decoder->fileBytes, &decoder->info);
    if (error != nullptr) *error = APE_OK;
    return decoder.release();
  } catch (const std::bad_alloc&) {
    ape::api::Fail(error, APE_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
}

void ape_frame_decoder_free(ape_frame_decoder* decoder) { delete decoder; }

int ape_frame_decoder_get_info(const ape_frame_decoder* decoder, ape_stream_info* info) {
  if (decoder == nullptr || info == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  *info = decoder->info;
  return APE_OK;
}

uint32_t ape_frame_decoder_frame_blocks(const ape_frame_decoder* decoder, uint32_t frame) {
  if (decoder == nullptr || frame >= decoder->info.total_frames) return 0;
  // Every frame holds blocks_per_frame blocks except the last, which has its own count.
  return frame + 1 == decoder->info.total_frames ? decoder->info.final_frame_blocks : decoder->info.blocks_per_frame;
}

// Tells which bytes of the file the caller must pass to ape_frame_decoder_decode. A size of 0 with
// APE_OK means the end cannot be told from the header, as for the last frame when no audio end is
// stated.
int ape_frame_decoder_frame_span(const ape_frame_decoder* decoder, uint32_t frame, uint64_t* offset, uint64_t* size) {
  if (decoder == nullptr || offset == nullptr || size == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  if (frame >= decoder->info.total_frames) return APE_ERROR_OUT_OF_RANGE;
  const int64_t first = decoder->FrameStart(0);
  const int64_t start = decoder->FrameStart(frame);
  if (first < 0 || start < first) return APE_ERROR_BAD_HEADER;
  // The decoders load frames from whole words past the first frame (the
  // oldest files from the byte their seek entries name).
  const int64_t begin = decoder->info.version > 3800 ? start - (start - first) % 4 : start;
  int64_t end = -1;
  if (frame + 1 < decoder->info.total_frames) {
    const int64_t next = decoder->FrameStart(frame + 1);
    // Seek entries that run backwards would give a negative length, so the header is refused.
    if (next < start) return APE_ERROR_BAD_HEADER;
    end = next + static_cast<int64_t>(kSpanSlackBytes);
  } else {
    // The last frame has no successor to end it; its end is the stated audio end less the stored
    // WAV trailer.
    const int64_t stated = ape::StatedAudioEnd(*decoder->header);
    if (stated >= 0) end = stated - decoder->header->wavTerminatingBytes;
  }
  if (end >= 0) {
    // Rounds the length up to whole words: from 5000 to 9017 is 4017 bytes, which becomes 4020.
    // The cut to the file size comes after, so the rounding cannot ask for bytes beyond a known
    // end.
    end = begin + (end - begin + 3) / 4 * 4;
    if (decoder->fileBytes > 0) end = std::min(end, decoder->fileBytes);
  }
  *offset = static_cast<uint64_t>(begin);
  *size = end >= 0 ? static_cast<uint64_t>(std::max<int64_t>(end - begin, 0)) : 0;
  return APE_OK;
}

// The data must begin at the offset that ape_frame_decoder_frame_span gives for this frame, since
// that is where it is placed in the file. No capacity is passed for pcm, so it needs room for all
// of the frame's blocks.
int64_t ape_frame_decoder_decode(ape_frame_decoder* decoder, uint32_t frame, const void* data, size_t size, void* pcm,
                                 ape_frame_failure* failure) {
  if (decoder == nullptr || pcm == nullptr || (data == nullptr && size > 0)) return APE_ERROR_INVALID_ARGUMENT;
  if (frame >= decoder->info.total_frames) return APE_ERROR_OUT_OF_RANGE;
  uint64_t offset = 0, span = 0;
  const int placed = ape_frame_decoder_frame_span(decoder, frame, &offset, &span);
  if (placed != APE_OK) return placed;
  try {
    decoder->io->SetFrame(static_cast<int64_t>(offset), static_cast<const uint8_t*>(data), size);
    int32_t blocks = 0;
    const int32_t code = decoder->decoder->DecodeFrame(static_cast<int32_t>(frame), pcm, &blocks);
    // The caller's data is only borrowed for this call, so the reader lets go of it before any
    // result is looked at.
    decoder->io->SetFrame(0, nullptr, 0);
    std::vector<int32_t> ignored;
    decoder->decoder->TakeFailedFrames(&ignored);
    // A decode that reports success but yields no blocks counts as a failed frame too, so a return
    // of 0 never stands for success.
    if (code == ape::ErrorCode::InvalidChecksum || (code == 0 && blocks <= 0)) {
      if (failure != nullptr) {
        decoder->failureText = "the frame fails its check";
        *failure = ape_frame_failure{};
        failure->frame = frame;
        // Widened before multiplying: frame 100000 at 73728 blocks each starts at block
        // 7372800000, which does not fit in 32 bits.
        failure->first_block = uint64_t{frame} * decoder->info.blocks_per_frame;
        failure->blocks = ape_frame_decoder_frame_blocks(decoder, frame);
        failure->reason = APE_ERROR_FRAME;
        failure->text = decoder->failureText.c_str();
      }
      return APE_ERROR_FRAME;
    }
    if (code != 0) return ape::api::StatusFromCode(code);
    return blocks;
  } catch (const std::bad_alloc&) {
    // An exception skips the release above, so the borrowed pointer is dropped here as well.
    decoder->io->SetFrame(0, nullptr, 0);
    return APE_ERROR_NO_MEMORY;
  }
}

}  // extern "C"
