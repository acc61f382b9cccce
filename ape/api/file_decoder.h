#pragma once
// The decoder behind the public API: an APE file of any version opened by
// name, through the caller's callbacks, or as a stream read in order, with
// one damage policy for every version. A frame that fails its check or
// cannot be decoded is delivered as silence of its full length and
// reported once when its blocks are delivered (strict decoding stops
// there instead); a file cut short is told by its state.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ape/api/frame_pipeline.h"
#include "ape/container/ape_file_info.h"
#include "ape/container/file_io.h"
#include "ape/container/frame_data_check.h"
#include "ape/container/wav_header_check.h"
#include "ape/api/tag_snapshot.h"
#include "ape/decoder.h"

namespace ape {
class ApeInfo;
class ApeTag;
class Decompressor;
class MemoryFileIo;
}  // namespace ape

namespace ape::api {

class StreamFileIo;
class WatchedFileIo;

struct FailureRecord {
  ape_frame_failure failure{};
  std::string text;
};

class FileDecoder {
 public:
  // New readers of the same bytes, one per extra decoding thread; empty for
  // a stream, which only one reader can follow.
  using ReaderFactory = std::function<std::unique_ptr<FileIo>(std::string* error)>;

  // Each returns nullptr with the status in *status and the reason in the
  // thread's detail. `name` begins the detail ("album.ape: ..."); empty for
  // a source without a name.
  static std::unique_ptr<FileDecoder> OpenPath(const char* path, unsigned flags, int* status);
  static std::unique_ptr<FileDecoder> OpenIo(const ape_io& io, void* user, unsigned flags, int* status);
  // A reader the caller made, with a factory for more (threads).
  static std::unique_ptr<FileDecoder> OpenReader(std::unique_ptr<FileIo> io, ReaderFactory more,
                                                 const std::string& name, unsigned flags, int* status);
  ~FileDecoder();
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;

  const ape_stream_info& Info() const { return info_; }
  // The header as parsed.
  const ApeFileInfo& Header() const { return *header_; }
  // Where the stored WAV header disagrees with the APE header.
  const std::vector<WavHeaderMismatch>& HeaderMismatches() const { return mismatches_; }
  bool IsStream() const { return stream_ != nullptr; }

  int SetThreads(unsigned threads);
  int64_t Read(void* pcm, size_t blocks);
  int Seek(uint64_t block);
  uint64_t Tell() const { return position_; }

  uint64_t FailedFrameCount() const { return reported_.size(); }
  bool NextFailure(ape_frame_failure* failure);
  void SetFailureCallback(ape_failure_callback callback, void* user);

  int GetFileState(ape_file_state* state);
  // The frame where a cut starts losing frames; -1 when none is lost.
  int32_t FirstLostFrame() const { return cut_.firstLostFrame; }
  int64_t MissingBytes() const { return cut_.missingBytes; }

  int64_t WavHeader(void* buffer, size_t size) const;
  int64_t WavTrailer(void* buffer, size_t size);
  const ape_tag* Tag() const { return tag_.get(); }

 private:
  FileDecoder() = default;
  int Start(std::unique_ptr<FileIo> io, const std::string& name, unsigned flags);
  // The decoder's failures since the last look, into the known set.
  void TakeFailures();
  void Report(int32_t frame);
  // One piece within frame `frame` from the single decoder.
  int ReadPiece(uint8_t* out, int32_t want, int32_t* got);
  int ReadPipelined(uint8_t* out, int32_t want, int32_t* got);
  int Reposition(uint64_t block);
  // The frame holding `block` failed where the decoder cannot deliver it:
  // silence to its end.
  void FailAt(uint64_t block);
  bool StreamTail();
  void FillInfo();

  std::string name_;
  unsigned flags_ = 0;
  std::unique_ptr<FileIo> io_;
  WatchedFileIo* watched_ = nullptr;  // io_
  StreamFileIo* stream_ = nullptr;    // what io_ reads through, when it is a stream
  FILE* ownedStream_ = nullptr;       // a FIFO or device opened by name
  bool readFailed_ = false;
  std::unique_ptr<MemoryFileIo> noTagIo_;
  std::unique_ptr<ApeTag> noTag_;
  ApeInfo* apeInfo_ = nullptr;  // owned by decoder_
  std::unique_ptr<Decompressor> decoder_;
  const ApeFileInfo* header_ = nullptr;
  ape_stream_info info_{};
  std::unique_ptr<ape_tag> tag_;
  std::vector<WavHeaderMismatch> mismatches_;
  FrameDataCut cut_;
  bool current_ = false;  // the current-format decoder (it delivers silence itself)
  uint8_t silence_ = 0;

  uint64_t position_ = 0;
  uint64_t total_ = 0;
  int32_t blocksPerFrame_ = 0;
  int32_t blockAlign_ = 0;
  // The rest of a legacy frame that failed, delivered as silence.
  uint64_t silenceUntil_ = 0;
  // The decoder must be moved to position_ before it reads; or once the
  // silence standing for a frame it could not be placed in is over.
  bool reposition_ = false;
  bool repositionAfterSilence_ = false;
  bool strictStopped_ = false;

  std::vector<int32_t> scratchFailures_;
  std::set<int32_t> failed_;    // every frame found failed
  std::set<int32_t> reported_;  // those whose blocks were delivered
  std::deque<FailureRecord> queue_;
  FailureRecord taken_;
  ape_failure_callback callback_ = nullptr;
  void* callbackUser_ = nullptr;

  // Threads.
  ReaderFactory more_;
  unsigned threads_ = 1;
  std::vector<std::unique_ptr<FileIo>> workerIo_;
  std::vector<std::unique_ptr<Decompressor>> workerDecoders_;
  std::unique_ptr<FramePipeline> pipeline_;
  DecodedFrame frame_;       // the frame being handed out
  bool haveFrame_ = false;

  // A stream's end, once read: its length and the bytes after the audio.
  bool tailRead_ = false;
  bool tailOk_ = false;
  std::vector<uint8_t> trailer_;
};

// Maps the failures of the header reader and decoder creation to a status.
int StatusForHeaderFailure(int failure);

}  // namespace ape::api
