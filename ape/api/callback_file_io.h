#pragma once
// FileIo over the caller's callbacks (ape_io), in two kinds: a source that
// seeks, which any number of readers share, each with a position of its
// own; and a stream read in order, which can go back only a little.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ape/container/file_io.h"
#include "ape/io.h"

namespace ape::api {

// A seekable source of the caller's. Reads of different readers are taken
// one at a time (seek, then read), so readers may run on several threads.
class SharedCallbackSource {
 public:
  SharedCallbackSource(const ape_io& io, void* user) : io_(io), user_(user) {}
  // The size from the size callback, else from seeking to the end; -1 when
  // neither tells.
  int64_t Size();
  // Bytes read at `offset` (fewer only at the end), or -1.
  int64_t ReadAt(int64_t offset, void* data, size_t bytes);

 private:
  std::mutex mutex_;
  ape_io io_;
  void* user_;
  int64_t position_ = -1;  // where the caller's source stands, -1: unknown
};

// A reader with its own position over a shared source. Reading only.
std::unique_ptr<FileIo> NewSharedSourceReader(std::shared_ptr<SharedCallbackSource> source, int64_t size);

// A stream read in order. Everything read is kept until Release() (the
// header is read, and read again, from the start); after that, the last
// kWindowBytes before the furthest byte read, so that a reader can go back
// to a frame's start after a failure. Seeking forward reads and drops.
// GetSize answers the most a file can hold (kUnknownStreamSize), since the
// end is not known.
class StreamFileIo final : public FileIo {
 public:
  static constexpr int64_t kWindowBytes = int64_t{2} << 20;
  StreamFileIo(const ape_io& io, void* user) : io_(io), user_(user) {}

  // Reads until `bytes` bytes from the start are held (or the stream ends):
  // false on a read error.
  bool Fill(int64_t bytes);
  int64_t Held() const { return base_ + static_cast<int64_t>(bytes_.size()); }
  // Drops what lies before the window from now on.
  void Release() { keepAll_ = false; }
  // Whether the stream has ended, and how long it was then.
  bool Ended() const { return ended_; }
  bool ReadFailed() const { return failed_; }
  // Reads the rest of the stream, keeping its last `keep` bytes (and
  // whatever the window holds); the stream's length on success, -1 on a
  // read error.
  int64_t ReadToEnd(int64_t keep);
  // Bytes [offset, offset + size) when they are still held.
  bool CopyHeld(int64_t offset, void* data, size_t size) const;

  int32_t Open(const WideChar*) override { return -1; }
  int32_t Close() override { return 0; }
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override;
  int32_t Seek(int64_t distance, SeekOrigin origin) override;
  int64_t GetPosition() override { return position_; }
  int64_t GetSize() override { return kUnknownStreamSize; }
  int32_t GetName(WideChar* buffer) override {
    buffer[0] = 0;
    return 0;
  }

 private:
  // Reads one more piece from the stream; false at its end or on an error.
  bool Pull(size_t most);
  void Trim();

  ape_io io_;
  void* user_;
  std::vector<uint8_t> bytes_;  // the stream's bytes [base_, base_ + size)
  int64_t base_ = 0;
  int64_t position_ = 0;
  bool keepAll_ = true;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace ape::api
