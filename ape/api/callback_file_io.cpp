/*
 * Backs the library's file reading with a caller's callbacks, in a seekable and a forward-only
 * form. Readers over a seekable source go through SizedSharedSource to one SharedCallbackSource,
 * whose mutex covers a seek together with the reads after it, and whose position_ saves the seek
 * between consecutive reads. The forward-only form appends pieces to bytes_ through Pull, serves
 * reads from there, and advances base_ as it drops old bytes. Once it has met the end or a read
 * error, it no longer calls the callback.
 */
#include "ape/api/callback_file_io.h"

#include <algorithm>
#include <cstring>

#include "ape/container/byte_source.h"
#include "ape/container/error_code.h"

namespace ape::api {
namespace {
constexpr size_t kPullBytes = 65536;

// The shared source, its size measured once, as the readers' ByteSource.
class SizedSharedSource final : public ByteSource {
 public:
  SizedSharedSource(std::shared_ptr<SharedCallbackSource> source, int64_t size)
      : source_(std::move(source)), size_(size) {}
  int64_t Size() const override { return size_; }
  int64_t ReadAt(int64_t offset, void* data, size_t bytes) override { return source_->ReadAt(offset, data, bytes); }

 private:
  std::shared_ptr<SharedCallbackSource> source_;
  int64_t size_;
};
}  // namespace

int64_t SharedCallbackSource::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (io_.size != nullptr) {
    const int64_t size = io_.size(user_);
    if (size >= 0) return size;
  }
  if (io_.seek == nullptr || io_.tell == nullptr || io_.seek(user_, 0, APE_SEEK_END) != 0) return -1;
  // The seek moved the caller's source, so the next ReadAt must seek again.
  position_ = -1;
  return io_.tell(user_);
}

int64_t SharedCallbackSource::ReadAt(int64_t offset, void* data, size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position_ != offset) {
    // Marked unknown before the seek, so that a failed one does not leave the old position
    // believed.
    position_ = -1;
    if (io_.seek == nullptr || io_.seek(user_, offset, APE_SEEK_SET) != 0) return -1;
    position_ = offset;
  }
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(data);
  while (done < bytes) {
    const int64_t got = io_.read(user_, out + done, bytes - done);
    // A count beyond what was asked for is treated as a read error, like a negative one.
    if (got < 0 || static_cast<uint64_t>(got) > bytes - done) {
      position_ = -1;
      return -1;
    }
    // Short reads are repeated until one gives nothing, which counts as the end.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  position_ += static_cast<int64_t>(done);
  return static_cast<int64_t>(done);
}

std::unique_ptr<FileIo> NewSharedSourceReader(std::shared_ptr<SharedCallbackSource> source, int64_t size) {
  return NewByteSourceReader(std::make_shared<SizedSharedSource>(std::move(source), size));
}

bool StreamFileIo::Pull(size_t most) {
  if (ended_ || failed_) return false;
  const size_t before = bytes_.size();
  bytes_.resize(before + most);
  const int64_t got = io_.read(user_, bytes_.data() + before, most);
  if (got < 0 || static_cast<uint64_t>(got) > most) {
    bytes_.resize(before);
    failed_ = true;
    return false;
  }
  bytes_.resize(before + static_cast<size_t>(got));
  if (got == 0) ended_ = true;
  return got > 0;
}

void StreamFileIo::Trim() {
  if (keepAll_) return;
  // What lies before the window, and before the reader, may go; it is
  // dropped in large pieces so that the copying stays small.
  const int64_t keepFrom = std::min(position_, Held() - kWindowBytes);
  // With position_ at 5 MiB, 6 MiB held and base_ at 0, keepFrom is 4 MiB, which exceeds the 2 MiB
  // window, so 4 MiB are dropped at once.
  if (keepFrom - base_ < kWindowBytes) return;
  const auto drop = static_cast<size_t>(keepFrom - base_);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(drop));
  base_ = keepFrom;
}

bool StreamFileIo::Fill(int64_t bytes) {
  while (Held() < bytes) {
    // A stream that ends early is no failure here; Held() then tells how much there is.
    if (!Pull(static_cast<size_t>(std::min<int64_t>(bytes - Held(), kPullBytes)))) return !failed_;
  }
  return true;
}

// Drops old bytes even before Release(), and without regard to position_: a reader left behind
// base_ gets ReadFailed from Read.
int64_t StreamFileIo::ReadToEnd(int64_t keep) {
  while (!ended_) {
    if (!Pull(kPullBytes) && failed_) return -1;
    // Keep only the tail that is asked for, besides the window.
    const int64_t keepFrom = Held() - std::max(keep, kWindowBytes);
    if (keepFrom - base_ >= kWindowBytes) {
      const auto drop = static_cast<size_t>(keepFrom - base_);
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(drop));
      base_ = keepFrom;
    }
  }
  return Held();
}

bool StreamFileIo::CopyHeld(int64_t offset, void* data, size_t size) const {
  if (offset < base_ || offset + static_cast<int64_t>(size) > Held()) return false;
  if (size > 0) std::memcpy(data, bytes_.data() + (offset - base_), size);
  return true;
}

int32_t StreamFileIo::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  // Bytes before base_ are gone, and the stream cannot go back for them.
  if (position_ < base_) return ErrorCode::ReadFailed;
  // Bring what is asked into the buffer, then copy.
  while (Held() < position_ + count && Pull(kPullBytes)) {
  }
  // After an error the read gives the full count or fails; at a plain end it gives what is left.
  if (failed_ && Held() < position_ + count) return ErrorCode::ReadFailed;
  const int64_t available = std::max<int64_t>(0, std::min<int64_t>(count, Held() - position_));
  if (available > 0) std::memcpy(buffer, bytes_.data() + (position_ - base_), static_cast<size_t>(available));
  if (bytesRead != nullptr) *bytesRead = static_cast<uint32_t>(available);
  position_ += available;
  Trim();
  return 0;
}

int32_t StreamFileIo::Seek(int64_t distance, SeekOrigin origin) {
  if (origin == SeekOrigin::End) return -1;
  const int64_t from = origin == SeekOrigin::Current ? position_ : 0;
  // Compared by subtraction, so that a huge distance cannot overflow the sum. The lower bound is
  // base_, the oldest byte still held.
  if (distance < base_ - from || distance > kUnknownStreamSize - from) return -1;
  const int64_t target = from + distance;
  // Forward: read up to the target, dropping what the window need not keep.
  while (Held() < target) {
    const int64_t before = Held();
    if (!Pull(static_cast<size_t>(std::min<int64_t>(target - before, kPullBytes)))) break;
    // Cut once more than two windows are held, so a cut drops over 2 MiB and the erase does not
    // run for each piece.
    if (!keepAll_ && Held() - base_ > 2 * kWindowBytes) {
      const int64_t keepFrom = Held() - kWindowBytes;
      const auto drop = static_cast<size_t>(keepFrom - base_);
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(drop));
      base_ = keepFrom;
    }
  }
  if (failed_ && Held() < target) return -1;
  // Past the end of a stream that has ended: positioned there, reads give nothing.
  position_ = target;
  return 0;
}

}  // namespace ape::api
