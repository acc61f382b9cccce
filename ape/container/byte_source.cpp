/*
 * Adapts a shared ByteSource to FileIo by keeping a position per reader and handing it to ReadAt,
 * so readers over one source do not move each other.
 */
#include "ape/container/byte_source.h"

#include "ape/container/error_code.h"

namespace ape {
namespace {

class ByteSourceFileIo final : public FileIo {
 public:
  explicit ByteSourceFileIo(std::shared_ptr<ByteSource> source) : source_(std::move(source)) {}

  int32_t Open(const WideChar*) override { return -1; }
  int32_t Close() override { return 0; }
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override {
    const int64_t got = count == 0 ? 0 : source_->ReadAt(position_, buffer, count);
    if (bytesRead != nullptr) *bytesRead = got > 0 ? static_cast<uint32_t>(got) : 0;
    // A failed read reports 0 bytes and leaves position_ unchanged.
    if (got < 0) return ErrorCode::ReadFailed;
    position_ += got;
    return 0;
  }
  int32_t Seek(int64_t distance, SeekOrigin origin) override {
    int64_t base = 0;
    if (origin == SeekOrigin::Current) base = position_;
    if (origin == SeekOrigin::End) base = source_->Size();
    // Tested without forming base + distance, which could overflow for a huge distance. From base
    // 100, -100 lands on byte 0, while -101 is refused before position_ changes.
    if (distance < -base || distance > kUnknownStreamSize - base) return -1;
    position_ = base + distance;
    return 0;
  }
  int64_t GetPosition() override { return position_; }
  int64_t GetSize() override { return source_->Size(); }
  int32_t GetName(WideChar* buffer) override {
    buffer[0] = 0;
    return 0;
  }

 private:
  std::shared_ptr<ByteSource> source_;
  int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<FileIo> NewByteSourceReader(std::shared_ptr<ByteSource> source) {
  return std::make_unique<ByteSourceFileIo>(std::move(source));
}

}  // namespace ape
