/*
 * Opens an APE file from a path or from callbacks and delivers its PCM in blocks, replacing frames
 * that cannot be decoded with silence and reporting each once. The open functions choose between a
 * seekable reader and one read in order, then Start parses the header and makes the decoder. Read
 * cuts a request at frame borders and passes each piece to ReadPiece (one decoder) or
 * ReadPipelined (several workers). They share position_, the next block to deliver, and failed_,
 * the frames known to be bad; reposition_ makes the next read place its decoder again. A stream's
 * trailer can be had only after its audio.
 */
#include "ape/api/file_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ape/api/callback_file_io.h"
#include "ape/api/path_source.h"
#include "ape/api/status.h"
#include "ape/api/stream_info.h"
#include "ape/container/ape_header_reader.h"
#include "ape/container/ape_info.h"
#include "ape/container/ape_tag.h"
#include "ape/factory/decoder_factory.h"
#include "ape/container/error_code.h"
#include "ape/container/header_span.h"
#include "ape/container/memory_file_io.h"
#include "ape/container/wave_format.h"
#include "ape/common/decompressor.h"
#include "ape/error.h"

namespace ape::api {

// A FileIo that notes whether a read failed, over the one it owns.
class WatchedFileIo final : public FileIo {
 public:
  explicit WatchedFileIo(std::unique_ptr<FileIo> io) : io_(std::move(io)) {}
  int32_t Open(const WideChar* name) override { return io_->Open(name); }
  int32_t Close() override { return io_->Close(); }
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override {
    const int32_t result = io_->Read(buffer, count, bytesRead);
    // The flag stays set over later reads that succeed, until TakeFailed fetches it, so a failure
    // in the middle of a long decoder call is not lost.
    if (result != 0) failed_ = true;
    return result;
  }
  int32_t Seek(int64_t distance, SeekOrigin origin) override { return io_->Seek(distance, origin); }
  int64_t GetPosition() override { return io_->GetPosition(); }
  int64_t GetSize() override { return io_->GetSize(); }
  int32_t GetName(WideChar* buffer) override { return io_->GetName(buffer); }
  // Fetches and clears the flag in one step, so each failure is seen by one caller only.
  bool TakeFailed() {
    const bool failed = failed_;
    failed_ = false;
    return failed;
  }

 private:
  std::unique_ptr<FileIo> io_;
  bool failed_ = false;
};

namespace {
// A stream's header is held whole while it is read; no real file's header
// comes near this (a seek table of 64 GiB of short frames takes 1 MiB).
constexpr int64_t kMaxStreamHeaderBytes = int64_t{64} << 20;
// The most a stream's tags after the audio take (an APE tag's items, its
// header and footer, an ID3v1 tag).
constexpr int64_t kMaxTagBytes = ApeTag::kMaxFieldAreaBytes + 2 * ApeTag::kFooterBytes + ApeTag::kId3v1Bytes;
// Terminating data of a stream is kept in memory to the end; more than
// this is not a WAV file's trailing chunks.
constexpr int64_t kMaxStreamTrailerBytes = int64_t{16} << 20;

// Sources opened from callbacks have no name, so their texts stand alone; with a name, "a.ape" and
// "cannot read" give "a.ape: cannot read".
std::string Named(const std::string& name, const std::string& text) {
  return name.empty() ? text : name + ": " + text;
}

int64_t ReadStdio(void* user, void* buffer, size_t size) {
  FILE* stream = static_cast<FILE*>(user);
  const size_t got = std::fread(buffer, 1, size, stream);
  // Bytes that came before an error are still handed over. The stream's error mark stays set, so
  // the next call that gets nothing returns -1; a plain end of input returns 0.
  if (got == 0 && std::ferror(stream)) return -1;
  return static_cast<int64_t>(got);
}

}  // namespace

// Takes the reader's Failure value as an int. An input whose size cannot be told counts as a read
// error, and values without a case of their own fall back to "not an APE file".
int StatusForHeaderFailure(int failure) {
  switch (static_cast<ApeHeaderReader::Failure>(failure)) {
    case ApeHeaderReader::Failure::NotApe: return APE_ERROR_NOT_APE;
    case ApeHeaderReader::Failure::Truncated: return APE_ERROR_TRUNCATED;
    case ApeHeaderReader::Failure::Implausible: return APE_ERROR_BAD_HEADER;
    case ApeHeaderReader::Failure::OutOfMemory: return APE_ERROR_NO_MEMORY;
    case ApeHeaderReader::Failure::UnknownSize: return APE_ERROR_READ;
    default: return APE_ERROR_NOT_APE;
  }
}

FileDecoder::~FileDecoder() {
  // The order matters: the pipeline's workers hold raw pointers to the worker decoders, and those
  // decoders read through workerIo_. In the same way decoder_ goes before the io_ it reads from.
  pipeline_.reset();
  workerDecoders_.clear();
  workerIo_.clear();
  decoder_.reset();
  io_.reset();
  // Closed last, because the stream reader inside io_ uses this FILE as its source.
  if (ownedStream_ != nullptr) std::fclose(ownedStream_);
}

// Probes the path first, because a pipe-like source must be read in order while a regular file
// gets a seekable reader. Returns null on failure, with the code in *status when status is given.
std::unique_ptr<FileDecoder> FileDecoder::OpenPath(const char* path, unsigned flags, int* status) {
  if (path == nullptr) {
    Fail(status, APE_ERROR_INVALID_ARGUMENT, "no file name given");
    return nullptr;
  }
  const std::string name = path;
  std::string why;
  const PathKind kind = ProbePath(path, &why);
  if (kind == PathKind::Unreadable) {
    Fail(status, APE_ERROR_OPEN, name + ": cannot open: " + why);
    return nullptr;
  }
  if (kind == PathKind::Folder) {
    Fail(status, APE_ERROR_OPEN, name + ": cannot open: it is a folder");
    return nullptr;
  }
  if (kind == PathKind::Stream) {
    FILE* stream = OpenPathStream(path, &why);
    if (stream == nullptr) {
      Fail(status, APE_ERROR_OPEN, name + ": cannot open: " + why);
      return nullptr;
    }
    ape_io io{};
    io.read = ReadStdio;
    std::unique_ptr<FileDecoder> decoder(new (std::nothrow) FileDecoder);
    if (decoder == nullptr) {
      // No decoder owns the stream yet, so it is closed by hand here. After ownedStream_ is set
      // below, every return closes it through the destructor.
      std::fclose(stream);
      Fail(status, APE_ERROR_NO_MEMORY, name + ": out of memory");
      return nullptr;
    }
    decoder->ownedStream_ = stream;
    auto reader = std::make_unique<StreamFileIo>(io, stream);
    // A raw pointer to the reader is kept before the reader itself is moved into Start. A stream_
    // that is not null is also what tells Start and the other methods that the input cannot go
    // back.
    decoder->stream_ = reader.get();
    const int result = decoder->Start(std::move(reader), name, flags);
    if (result != APE_OK) {
      if (status != nullptr) *status = result;
      return nullptr;
    }
    return decoder;
  }
  std::unique_ptr<FileIo> io = OpenPathReader(path, &why);
  if (io == nullptr) {
    Fail(status, APE_ERROR_OPEN, name + ": cannot open: " + why);
    return nullptr;
  }
  // Each worker decoder needs a reader with a position of its own, so the file is opened again for
  // each. The name is captured by value because the factory outlives this call.
  ReaderFactory more = [name](std::string* error) {
    std::string reason;
    std::unique_ptr<FileIo> reader = OpenPathReader(name.c_str(), &reason);
    if (reader == nullptr) *error = name + ": cannot open: " + reason;
    return reader;
  };
  return OpenReader(std::move(io), std::move(more), name, flags, status);
}

std::unique_ptr<FileDecoder> FileDecoder::OpenIo(const ape_io& io, void* user, unsigned flags, int* status) {
  if (io.read == nullptr) {
    Fail(status, APE_ERROR_INVALID_ARGUMENT, "the source has no read callback");
    return nullptr;
  }
  // A source that seeks is read at any place; one that does not (or whose
  // seek fails) in order.
  if (io.seek != nullptr && io.seek(user, 0, APE_SEEK_SET) == 0) {
    // The source is shared between the first reader and the factory, and lives as long as either
    // of them or a reader made later still holds it.
    auto source = std::make_shared<SharedCallbackSource>(io, user);
    const int64_t size = source->Size();
    // A source that seeks but cannot tell its size falls through to reading in order.
    if (size >= 0) {
      ReaderFactory more = [source, size](std::string*) { return NewSharedSourceReader(source, size); };
      return OpenReader(NewSharedSourceReader(source, size), std::move(more), "", flags, status);
    }
  }
  std::unique_ptr<FileDecoder> decoder(new (std::nothrow) FileDecoder);
  if (decoder == nullptr) {
    Fail(status, APE_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
  auto reader = std::make_unique<StreamFileIo>(io, user);
  decoder->stream_ = reader.get();
  const int result = decoder->Start(std::move(reader), "", flags);
  if (result != APE_OK) {
    if (status != nullptr) *status = result;
    return nullptr;
  }
  return decoder;
}

std::unique_ptr<FileDecoder> FileDecoder::OpenReader(std::unique_ptr<FileIo> io, ReaderFactory more,
                                                     const std::string& name, unsigned flags, int* status) {
  std::unique_ptr<FileDecoder> decoder(new (std::nothrow) FileDecoder);
  if (decoder == nullptr) {
    Fail(status, APE_ERROR_NO_MEMORY, Named(name, "out of memory"));
    return nullptr;
  }
  if (io->GetSize() < 0) {
    Fail(status, APE_ERROR_READ, Named(name, "cannot read the file's size"));
    return nullptr;
  }
  // Only seekable inputs get a reader factory. Read tests more_ before it makes workers, so a
  // stream is decoded by one thread whatever SetThreads was given.
  decoder->more_ = std::move(more);
  const int result = decoder->Start(std::move(io), name, flags);
  if (result != APE_OK) {
    if (status != nullptr) *status = result;
    return nullptr;
  }
  return decoder;
}

// Sets up everything Read needs: header, tags, damage found without decoding, and the decoder.
// Callers set stream_ beforehand for an input read in order. On failure the result code is
// returned and the caller drops the half-built object.
int FileDecoder::Start(std::unique_ptr<FileIo> io, const std::string& name, unsigned flags) {
  name_ = name;
  flags_ = flags;
  if (stream_ != nullptr) {
    // The header is read whole before it is parsed, so that the parser's
    // tables are bounded by what the stream holds.
    uint64_t needed = 10;
    for (;;) {
      if (!stream_->Fill(static_cast<int64_t>(needed))) return Fail(nullptr, APE_ERROR_READ, Named(name, "cannot read"));
      std::vector<uint8_t> head(static_cast<size_t>(stream_->Held()));
      stream_->CopyHeld(0, head.data(), head.size());
      const HeaderSpan span = MeasureHeader(head.data(), head.size(), &needed);
      if (span == HeaderSpan::NotApe) return Fail(nullptr, APE_ERROR_NOT_APE, Named(name, "not an APE file"));
      // Junk before the magic is told a few bytes at a time: what is held
      // at least doubles per round, so that a megabyte of it is measured in
      // a few rounds rather than one round per byte.
      if (span == HeaderSpan::NeedMore) {
        // Starting from 10 bytes, rounds that need more ask for at least 20, then 40, then 80. The
        // doubling itself stops at 64 MiB; only a need measured beyond that is refused as a
        // corrupt header.
        needed = std::max<uint64_t>(needed, std::min<uint64_t>(2 * head.size(), kMaxStreamHeaderBytes));
      }
      // Knowing the header's length is not enough: the loop ends only when all those bytes are
      // held.
      if (span == HeaderSpan::Known && static_cast<int64_t>(needed) <= stream_->Held()) break;
      if (static_cast<int64_t>(needed) > kMaxStreamHeaderBytes) {
        return Fail(nullptr, APE_ERROR_BAD_HEADER, Named(name, "corrupt APE header (impossible counts or sizes)"));
      }
      // The input is over and the need cannot be met. If the header's length was already known the
      // file is cut short; otherwise no APE header was ever recognised.
      if (stream_->Ended() && static_cast<int64_t>(needed) > stream_->Held()) {
        return Fail(nullptr, span == HeaderSpan::Known ? APE_ERROR_TRUNCATED : APE_ERROR_NOT_APE,
                    Named(name, span == HeaderSpan::Known
                                    ? "truncated APE file (header data runs past the end of the file)"
                                    : "not an APE file"));
      }
      if (span == HeaderSpan::Known && !stream_->Fill(static_cast<int64_t>(needed))) {
        return Fail(nullptr, APE_ERROR_READ, Named(name, "cannot read"));
      }
    }
    // The tags at the end are not there to read.
    flags_ |= APE_OPEN_NO_TAGS;
  }
  auto watched = std::make_unique<WatchedFileIo>(std::move(io));
  // Kept as a raw pointer because io_ exposes only the FileIo interface, which has no TakeFailed.
  watched_ = watched.get();
  io_ = std::move(watched);

  ApeTag* tag = nullptr;
  if ((flags_ & APE_OPEN_NO_TAGS) != 0) {
    // A tag object over an empty in-memory file stands in for the real one, so that no tags are
    // looked for at the end of the input. The tag refers to this reader, so the reader is a member
    // and not a local.
    noTagIo_ = std::make_unique<MemoryFileIo>();
    tag = new (std::nothrow) ApeTag(noTagIo_.get());
    if (tag == nullptr) return Fail(nullptr, APE_ERROR_NO_MEMORY, Named(name, "out of memory"));
  }
  int32_t code = 0;
  auto* info = new (std::nothrow) ApeInfo(&code, io_.get(), tag);
  if (info == nullptr) {
    delete tag;
    return Fail(nullptr, APE_ERROR_NO_MEMORY, Named(name, "out of memory"));
  }
  if (code != 0) {
    delete info;
    delete tag;  // not taken over on failure
    // The file information object keeps no reason; the header reader says it.
    io_->Seek(0, SeekOrigin::Begin);
    // Parses the header a second time, from the start, purely to learn why it was refused. The
    // results in scratch are thrown away.
    ApeHeaderReader reader(io_.get());
    ApeFileInfo scratch;
    reader.Analyze(&scratch);
    const auto failure = reader.LastFailure();
    return Fail(nullptr, failure == ApeHeaderReader::Failure::None ? APE_ERROR_NOT_APE : StatusForHeaderFailure(static_cast<int>(failure)),
                Named(name, failure == ApeHeaderReader::Failure::None ? "not an APE file" : reader.LastFailureText()));
  }
  apeInfo_ = info;
  header_ = &info->File();
  // The refusal text and the version are copied out before the decoder is made, because a failing
  // CreateDecompressor may already have taken over info, and header_ points into it.
  const std::string refusal = DescribeDecoderRefusal(*header_);
  const int32_t version = header_->version;
  if (info->Tag() != nullptr && (flags_ & APE_OPEN_NO_TAGS) == 0) {
    tag_.reset(SnapshotTag(*info->Tag(), io_.get()));
  }
  mismatches_ = CheckStoredWavHeader(*header_);
  // A stream's length is not known yet, so its cut is worked out in StreamTail once the end has
  // been reached.
  if (stream_ == nullptr) cut_ = FindFrameDataCut(*header_, io_->GetSize());

  int32_t error = 0;
  // On success the decoder owns info; apeInfo_ and header_ are then borrowed pointers that stay
  // good as long as decoder_ does.
  Decompressor* decoder = CreateDecompressor(info, -1, -1, &error);
  if (decoder == nullptr) {
    if (error == 0) delete info;  // not taken over
    return Fail(nullptr, APE_ERROR_UNSUPPORTED,
                Named(name, "cannot decode: " + (refusal.empty() ? "no decoder reads version " + std::to_string(version) + " files" : refusal)));
  }
  decoder_.reset(decoder);
  // From version 3930 on, failed frames come back with their blocks filled and worker decoders may
  // be used. Older versions take the silence path in ReadPiece and stay on one thread.
  current_ = version >= 3930;
  blocksPerFrame_ = header_->blocksPerFrame;
  blockAlign_ = header_->blockAlign;
  total_ = static_cast<uint64_t>(std::max<int64_t>(header_->totalBlocks, 0));
  silence_ = header_->bitsPerSample == 8 ? 0x7F : 0;
  // Both values are divisors throughout the reading code, so zero or less must be refused here.
  if (blockAlign_ <= 0 || blocksPerFrame_ <= 0) {
    return Fail(nullptr, APE_ERROR_UNSUPPORTED, Named(name, "cannot decode: " + (refusal.empty() ? "malformed APE header" : refusal)));
  }
  FillInfo();

  // The decoder sets itself up on its first call and places itself on the
  // first frame. One that cannot set up is refused with the reason; a first
  // frame that cannot be placed on is the reading's business (the call
  // after succeeds then).
  if (total_ > 0) {
    uint8_t none[1];
    // Asks for zero blocks, which runs the decoder's setup without delivering sound; the one-byte
    // buffer only provides a valid pointer.
    int32_t got = 0;
    const int32_t started = decoder_->GetData(none, 0, &got);
    if (started != 0 && decoder_->GetData(none, 0, &got) != 0) {
      return Fail(nullptr, refusal.empty() ? StatusFromCode(started) : APE_ERROR_UNSUPPORTED,
                  Named(name, "cannot decode: " + (refusal.empty() ? "the decoder cannot start (error " + std::to_string(started) + ")" : refusal)));
    }
    TakeFailures();
    // The setup worked at the second try, so only frame 0 is lost: it is marked failed and played
    // as silence, and the decoder is placed again after it.
    if (started != 0) FailAt(0);
  }
  if (stream_ != nullptr) stream_->Release();
  // Steps that were overcome on the way may have left a failure text behind, which must not
  // outlast a successful open.
  ClearDetail();
  return APE_OK;
}

void FileDecoder::FillInfo() {
  // For a stream, -1 is passed in place of the file size.
  FillStreamInfo(*header_, stream_ != nullptr ? -1 : header_->apeTotalBytes, &info_);
}

// Moves the decoder's list of failed frames into failed_. That is a set, so a frame told more than
// once still counts once. Call it after each decoder call that may meet a bad frame.
void FileDecoder::TakeFailures() {
  scratchFailures_.clear();
  decoder_->TakeFailedFrames(&scratchFailures_);
  for (int32_t frame : scratchFailures_) failed_.insert(frame);
}

// Tells the user about a failed frame, once per frame even though Read meets the same frame again
// for each piece of it. The reason is chosen in order: read error, cut file, failed check.
void FileDecoder::Report(int32_t frame) {
  if (!reported_.insert(frame).second) return;
  FailureRecord record;
  ape_frame_failure& f = record.failure;
  f.frame = static_cast<uint32_t>(frame);
  f.first_block = static_cast<uint64_t>(frame) * static_cast<uint64_t>(blocksPerFrame_);
  // The last frame may be short. With 73728 blocks per frame and 100000 in total, frame 1 starts
  // at block 73728 and holds 26272. The inner min keeps the subtraction from going below zero.
  f.blocks = static_cast<uint32_t>(std::min<uint64_t>(blocksPerFrame_, total_ - std::min(total_, f.first_block)));
  // A stream that has ended before the frame's data did was cut there.
  bool ended = false;
  if (stream_ != nullptr && stream_->Ended()) {
    // Gives the place of a frame's data in the input, or -1 when the seek table has no entry for
    // it. Table entries do not count the junk before the header, so that is added.
    const auto at = [&](int32_t index) {
      return index < header_->seekTableElements
                 ? static_cast<int64_t>(header_->seekByteTable[index]) + header_->junkHeaderBytes
                 : int64_t{-1};
    };
    // A frame ends where the next one starts; the last one ends where the header says the audio
    // does.
    const int64_t end = frame + 1 < header_->totalFrames ? at(frame + 1) : StatedAudioEnd(*header_);
    ended = stream_->Held() <= at(frame) || (end >= 0 && stream_->Held() < end);
  }
  // The frame just before the first lost one counts as cut too: with firstLostFrame 12, failures
  // from frame 11 on are told as truncation.
  const bool cut = cut_.missingBytes > 0 && cut_.firstLostFrame >= 0 && frame + 1 >= cut_.firstLostFrame;
  if (readFailed_) {
    f.reason = APE_ERROR_READ;
    record.text = "the file could not be read there";
  } else if (cut || ended) {
    f.reason = APE_ERROR_TRUNCATED;
    record.text = "the file ends before the frame does";
  } else {
    f.reason = APE_ERROR_FRAME;
    record.text = "the frame fails its check";
  }
  if (callback_ != nullptr) {
    // The text belongs to the local record, so it is valid only while the callback runs. A failure
    // given to the callback is not queued as well.
    f.text = record.text.c_str();
    callback_(callbackUser_, &f);
    return;
  }
  queue_.push_back(std::move(record));
}

// Hands out queued failures in the order they were found and returns false when there are none.
// The text stays valid until the next call that takes a failure, since taken_ owns it.
bool FileDecoder::NextFailure(ape_frame_failure* failure) {
  if (queue_.empty()) return false;
  taken_ = std::move(queue_.front());
  queue_.pop_front();
  *failure = taken_.failure;
  // Set after the move, because moving a short string can change where its characters are stored.
  failure->text = taken_.text.c_str();
  return true;
}

// A null callback sends later failures to the queue for NextFailure. Failures queued earlier stay
// there.
void FileDecoder::SetFailureCallback(ape_failure_callback callback, void* user) {
  callback_ = callback;
  callbackUser_ = user;
}

// Takes effect at the next Read, which makes the workers if needed. Dropping the pipeline and
// setting reposition_ makes either reading path go on from position_, so the switch loses and
// repeats no blocks.
int FileDecoder::SetThreads(unsigned threads) {
  if (threads == 0) return APE_ERROR_INVALID_ARGUMENT;
  pipeline_.reset();
  haveFrame_ = false;
  threads_ = threads;
  reposition_ = true;
  return APE_OK;
}

// Reads with the single decoder: places it if asked, then serves silence while silenceUntil_ lies
// ahead, and only then decodes. It does not move position_; Read does that once it accepts the
// piece.
int FileDecoder::ReadPiece(uint8_t* out, int32_t want, int32_t* got) {
  *got = 0;
  if (reposition_ || (repositionAfterSilence_ && silenceUntil_ <= position_)) {
    reposition_ = false;
    const int result = Reposition(position_);
    if (result != APE_OK) return result;
  }
  if (silenceUntil_ > position_) {
    *got = static_cast<int32_t>(std::min<uint64_t>(want, silenceUntil_ - position_));
    std::memset(out, silence_, static_cast<size_t>(*got) * static_cast<size_t>(blockAlign_));
    return APE_OK;
  }
  const int32_t code = decoder_->GetData(out, want, got);
  TakeFailures();
  // TakeFailed stands on the left so that it runs, and clears the watcher's flag, even when
  // readFailed_ is already set.
  readFailed_ = watched_->TakeFailed() || readFailed_;
  const auto frame = static_cast<int32_t>(position_ / static_cast<uint64_t>(blocksPerFrame_));
  if (!current_ && *got == 0 && failed_.count(frame) != 0) {
    // The legacy decoder delivers nothing of a failed frame and goes on
    // with the next: the frame is silence here.
    silenceUntil_ = std::min<uint64_t>((static_cast<uint64_t>(frame) + 1) * blocksPerFrame_, total_);
    // The second pass finds silenceUntil_ beyond position_ and returns from the silence branch, so
    // this goes one level deep. The decoder needs no placing afterwards, as it already stands on
    // the next frame.
    return ReadPiece(out, want, got);
  }
  // A checksum failure does not stop the reading: Read looks the frame up in failed_ and reports
  // it there.
  if (code != 0 && code != ErrorCode::InvalidChecksum) {
    return Fail(nullptr, StatusFromCode(code), Named(name_, "decoding failed (error " + std::to_string(code) + ")"));
  }
  // Read asks for no more than the rest of the current frame, so fewer blocks than wanted mean
  // that the decoder gave up.
  if (*got < want) return Fail(nullptr, APE_ERROR_GENERIC, Named(name_, "decoding stopped early"));
  return APE_OK;
}

// Reads from frames that workers decode ahead. The whole current frame stays in frame_ and is
// copied out piece by piece until position_ leaves it. A seek or a change of threads rebuilds the
// pipeline at the frame position_ lies in.
int FileDecoder::ReadPipelined(uint8_t* out, int32_t want, int32_t* got) {
  *got = 0;
  const auto frame = static_cast<int32_t>(position_ / static_cast<uint64_t>(blocksPerFrame_));
  if (reposition_ || pipeline_ == nullptr) {
    reposition_ = false;
    pipeline_.reset();
    haveFrame_ = false;
    std::vector<FramePipeline::Worker> workers;
    for (size_t w = 0; w < workerDecoders_.size(); ++w) {
      Decompressor* decoder = workerDecoders_[w].get();
      const int32_t align = blockAlign_;
      const ApeFileInfo* header = header_;
      // Runs on a worker thread, so it captures plain copies and its own decoder rather than this
      // object, and reports through result instead of the shared failure state.
      workers.emplace_back([decoder, align, header](int32_t index, DecodedFrame* result) {
        const int32_t blocks = index + 1 == header->totalFrames ? header->finalFrameBlocks : header->blocksPerFrame;
        result->code = 0;
        try {
          result->pcm.resize(static_cast<size_t>(std::max(blocks, 0)) * static_cast<size_t>(align));
        } catch (const std::bad_alloc&) {
          // The exception is turned into a code here, which ReadPipelined later makes a status for
          // the caller.
          result->code = ErrorCode::InsufficientMemory;
          return;
        }
        int32_t decoded = 0;
        result->code = decoder->DecodeFrame(index, result->pcm.data(), &decoded);
        // Too few blocks without an error code would pass as a complete frame, so the shortfall
        // gets a code of its own.
        if (decoded < blocks && result->code == 0) result->code = ErrorCode::Undefined;
      });
    }
    pipeline_ = std::make_unique<FramePipeline>(std::move(workers), frame, header_->totalFrames,
                                                static_cast<int32_t>(2 * workers.size()));
  }
  if (!haveFrame_ || frame_.frame != frame) {
    haveFrame_ = false;
    // Frames before the wanted one are dropped; if the pipeline runs out first, the read fails.
    while (pipeline_->Next(&frame_)) {
      if (frame_.frame == frame) {
        haveFrame_ = true;
        break;
      }
    }
    if (!haveFrame_) return Fail(nullptr, APE_ERROR_GENERIC, Named(name_, "decoding stopped early"));
    // A frame with a bad checksum is noted but its blocks are still used, as in ReadPiece. Any
    // other code ends the read.
    if (frame_.code == ErrorCode::InvalidChecksum) failed_.insert(frame);
    if (frame_.code != 0 && frame_.code != ErrorCode::InvalidChecksum) {
      return Fail(nullptr, StatusFromCode(frame_.code), Named(name_, "decoding failed (error " + std::to_string(frame_.code) + ")"));
    }
  }
  const uint64_t first = static_cast<uint64_t>(frame) * static_cast<uint64_t>(blocksPerFrame_);
  // Position 80000 with 73728 blocks per frame is frame 1, which starts at 73728, so copying
  // begins at block 6272 of it.
  const uint64_t offset = position_ - first;
  const uint64_t blocks = frame_.pcm.size() / static_cast<size_t>(blockAlign_);
  if (offset >= blocks) return Fail(nullptr, APE_ERROR_GENERIC, Named(name_, "decoding stopped early"));
  *got = static_cast<int32_t>(std::min<uint64_t>(want, blocks - offset));
  std::memcpy(out, frame_.pcm.data() + offset * static_cast<size_t>(blockAlign_),
              static_cast<size_t>(*got) * static_cast<size_t>(blockAlign_));
  return APE_OK;
}

// Returns the number of blocks delivered, 0 at the end, or an error status when nothing could be
// delivered. Asking for more than is left gives what is left.
int64_t FileDecoder::Read(void* pcm, size_t blocks) {
  // A strict stop lasts until Seek clears it, so repeated reads fail the same way.
  if (strictStopped_) return Fail(nullptr, APE_ERROR_FRAME, Named(name_, "decoding stopped at a failed frame"));
  if (pcm == nullptr && blocks > 0) return APE_ERROR_INVALID_ARGUMENT;
  // Workers are made at the first Read that wants them, not in SetThreads, because this is where
  // opening more readers can fail with a status and a text.
  if (threads_ > 1 && workerDecoders_.empty() && current_ && stream_ == nullptr && more_ && header_->totalFrames > 1) {
    // Workers place their readers on frames through the seek table, while
    // one decoder reads the frames one after another. The two agree when the
    // table rises strictly inside the file; any other file is decoded by one thread.
    bool rises = true;
    int64_t previous = -1;
    const int64_t size = io_->GetSize();
    for (int32_t frame = 0; frame < header_->totalFrames && rises; ++frame) {
      const int64_t at = frame < header_->seekTableElements
                             ? static_cast<int64_t>(header_->seekByteTable[frame]) + header_->junkHeaderBytes
                             : -1;
      // A frame without a table entry has -1 here and so fails the test, as does an entry that
      // repeats or goes back: offsets 100, 500, 500 do not rise.
      rises = at > previous && at < size;
      previous = at;
    }
    // More workers than frames would have nothing to do.
    const unsigned workers = rises ? std::min<unsigned>(threads_, static_cast<unsigned>(header_->totalFrames)) : 1;
    for (unsigned w = 0; w < workers && rises; ++w) {
      std::string why;
      std::unique_ptr<FileIo> io = more_(&why);
      if (io == nullptr) return Fail(nullptr, APE_ERROR_OPEN, why);
      int32_t code = 0;
      auto* info = new (std::nothrow) ApeInfo(&code, io.get());
      if (info == nullptr || code != 0) {
        delete info;
        return Fail(nullptr, APE_ERROR_OPEN, Named(name_, "cannot open a second decoder"));
      }
      int32_t error = 0;
      Decompressor* decoder = CreateDecompressor(info, -1, -1, &error);
      if (decoder == nullptr) {
        if (error == 0) delete info;
        return Fail(nullptr, APE_ERROR_OPEN, Named(name_, "cannot open a second decoder"));
      }
      // The reader is stored along with its decoder because the decoder keeps reading through it.
      // The two lists grow together.
      workerIo_.push_back(std::move(io));
      workerDecoders_.emplace_back(decoder);
    }
    // Settles the matter for later reads: with one thread the table is not walked again.
    if (!rises) threads_ = 1;
    reposition_ = true;
  }
  auto* out = static_cast<uint8_t*>(pcm);
  const uint64_t wanted = std::min<uint64_t>(blocks, total_ - std::min(position_, total_));
  uint64_t done = 0;
  const bool pipelined = threads_ > 1 && !workerDecoders_.empty();
  while (done < wanted) {
    const auto frame = static_cast<int32_t>(position_ / static_cast<uint64_t>(blocksPerFrame_));
    const uint64_t frameEnd = std::min<uint64_t>((static_cast<uint64_t>(frame) + 1) * blocksPerFrame_, total_);
    // A piece stays inside one frame, so that failed_ can be asked about exactly that frame. At
    // position 70000 with 73728 blocks per frame, a request for 10000 is served as 3728 and then
    // 6272.
    const auto want = static_cast<int32_t>(std::min<uint64_t>(wanted - done, frameEnd - position_));
    if ((flags_ & APE_OPEN_STRICT) != 0 && failed_.count(frame) != 0) {
      // Found failed ahead of its delivery.
      Report(frame);
      strictStopped_ = true;
      break;
    }
    int32_t got = 0;
    const int result = pipelined ? ReadPipelined(out, want, &got) : ReadPiece(out, want, &got);
    if (result != APE_OK) {
      if (done > 0) break;  // what was delivered counts; the failure comes again
      // The decoder's place is unknown after a failure, so the next call places it at position_
      // again.
      reposition_ = true;
      return result;
    }
    // Checked after decoding, as the failure may only have come up in this piece. Without the
    // strict flag the frame is reported and its blocks are delivered all the same.
    if (failed_.count(frame) != 0) {
      Report(frame);
      if ((flags_ & APE_OPEN_STRICT) != 0) {
        // The frame's silence is not delivered; the decoder has moved past it.
        strictStopped_ = true;
        reposition_ = true;
        break;
      }
    }
    position_ += static_cast<uint64_t>(got);
    done += static_cast<uint64_t>(got);
    out += static_cast<size_t>(got) * static_cast<size_t>(blockAlign_);
  }
  // If good blocks came before the failed frame, their count is returned and the error waits for
  // the next call.
  if (done == 0 && strictStopped_) return Fail(nullptr, APE_ERROR_FRAME, Named(name_, "decoding stopped at a failed frame"));
  return static_cast<int64_t>(done);
}

// Marks the frame holding this block as failed and has silence served up to its end, or to the end
// of the audio if that comes first.
void FileDecoder::FailAt(uint64_t block) {
  const auto frame = static_cast<int32_t>(block / static_cast<uint64_t>(blocksPerFrame_));
  failed_.insert(frame);
  silenceUntil_ = std::min<uint64_t>((static_cast<uint64_t>(frame) + 1) * blocksPerFrame_, total_);
  // The decoder is placed again after the silence.
  repositionAfterSilence_ = true;
}

// Places the decoder on a block. A failed placement is not returned as an error: it becomes
// silence through FailAt, and ReadPiece calls here again when that silence is over.
int FileDecoder::Reposition(uint64_t block) {
  // Any earlier silence is dropped first, or it would be played over the new place.
  silenceUntil_ = 0;
  repositionAfterSilence_ = false;
  if (block >= total_) return APE_OK;
  const int32_t code = decoder_->Seek(static_cast<int64_t>(block));
  TakeFailures();
  readFailed_ = watched_->TakeFailed() || readFailed_;
  // A frame the decoder cannot be placed in (its seek-table entry lies
  // outside the file, a read fails, it fails its check) is silence to its
  // end, and decoding goes on after it.
  if (code != 0) FailAt(block);
  return APE_OK;
}

// Moves position_ to a block; the end itself (block equal to total_) is allowed. For a seekable
// input nothing is read here: the next Read places the decoder, so a bad target frame shows up
// there as silence.
int FileDecoder::Seek(uint64_t block) {
  ClearDetail();
  if (block > total_) return Fail(nullptr, APE_ERROR_OUT_OF_RANGE, Named(name_, "block " + std::to_string(block) + " is past the end (" + std::to_string(total_) + " blocks)"));
  strictStopped_ = false;
  if (stream_ != nullptr) {
    if (block < position_) return Fail(nullptr, APE_ERROR_NOT_SEEKABLE, Named(name_, "a stream read in order cannot go back"));
    // Within the frame being read, or to the end: read and drop; further
    // on, the decoder skips the frames' bytes.
    const uint64_t frame = position_ / static_cast<uint64_t>(blocksPerFrame_);
    if (block == total_ || block / static_cast<uint64_t>(blocksPerFrame_) == frame) {
      // Drops at most 4096 blocks at a time. The lower bound of 1 keeps the buffer from being
      // empty when the target is the current position.
      std::vector<uint8_t> scratch(static_cast<size_t>(std::min<uint64_t>(4096, std::max<uint64_t>(block - position_, 1))) * static_cast<size_t>(blockAlign_));
      while (position_ < block) {
        const uint64_t n = std::min<uint64_t>(block - position_, scratch.size() / static_cast<size_t>(blockAlign_));
        const int64_t got = Read(scratch.data(), static_cast<size_t>(n));
        // Read moves position_ itself, which ends the loop. Getting 0 blocks before the target is
        // told as truncation, which also keeps the loop from running forever.
        if (got <= 0) return got < 0 ? static_cast<int>(got) : APE_ERROR_TRUNCATED;
      }
      return APE_OK;
    }
  }
  position_ = block;
  reposition_ = true;
  haveFrame_ = haveFrame_ && !pipeline_;
  return APE_OK;
}

int FileDecoder::GetFileState(ape_file_state* state) {
  // A stream's damage can be told only after its audio has been read; before that the answer is
  // what Start left in cut_. A tail that fails to read does not fail this call.
  if (stream_ != nullptr && position_ >= total_) StreamTail();
  *state = ape_file_state{};
  state->truncated = cut_.missingBytes > 0 ? 1 : 0;
  state->missing_bytes = static_cast<uint64_t>(std::max<int64_t>(cut_.missingBytes, 0));
  // Whole frames before the first lost one count as readable: with firstLostFrame 3 and 73728
  // blocks per frame that is 221184, but not more than total_.
  state->readable_blocks = cut_.firstLostFrame >= 0
                               ? std::min<uint64_t>(total_, static_cast<uint64_t>(cut_.firstLostFrame) * blocksPerFrame_)
                               : total_;
  state->first_lost_frame = cut_.firstLostFrame >= 0 ? static_cast<uint32_t>(cut_.firstLostFrame) : info_.total_frames;
  state->wav_header_mismatch = mismatches_.empty() ? 0 : 1;
  return APE_OK;
}

// Returns the header's size whether or not it was copied, so a caller can ask with a null buffer
// first and then allocate. A buffer that is too small is left untouched.
int64_t FileDecoder::WavHeader(void* buffer, size_t size) const {
  const ApeFileInfo& f = *header_;
  // Without a stored header one is built from the format, the audio's size and the trailer's size.
  if ((f.formatFlags & FormatFlag::CreateWavHeader) != 0 || f.wavHeaderBytes <= 0 || !f.wavHeaderData) {
    // RF64 when the audio does not fit a RIFF file.
    uint8_t header[kRf64WavHeaderBytes];
    const int32_t bytes = StandInWavHeaderBytes(f.wavDataBytes, f.wavTerminatingBytes);
    WaveFormatEx format;
    FillWaveFormatEx(&format, f.sampleRate, f.bitsPerSample, f.channels);
    FillStandInWavHeader(header, f.wavDataBytes, &format, f.wavTerminatingBytes);
    if (buffer != nullptr && size >= static_cast<size_t>(bytes)) std::memcpy(buffer, header, static_cast<size_t>(bytes));
    return bytes;
  }
  if (buffer != nullptr && size >= static_cast<size_t>(f.wavHeaderBytes)) {
    std::memcpy(buffer, f.wavHeaderData.Get(), static_cast<size_t>(f.wavHeaderBytes));
  }
  return f.wavHeaderBytes;
}

// Reads a stream to its end and keeps the WAV trailer. Call it only when the audio has been read,
// since it consumes whatever is left.
bool FileDecoder::StreamTail() {
  if (tailRead_) return tailOk_;
  // Set before the work, because the stream can be consumed only once: after a failure, later
  // calls return false without trying again.
  tailRead_ = true;
  const int64_t terminating = header_->wavTerminatingBytes;
  if (terminating > kMaxStreamTrailerBytes) {
    SetDetail(Named(name_, "the terminating data is too large to keep from a stream"));
    return false;
  }
  // Only the last bytes are needed: the trailer plus the largest tags that can follow it.
  const int64_t length = stream_->ReadToEnd(terminating + kMaxTagBytes);
  if (length < 0) {
    SetDetail(Named(name_, "cannot read"));
    return false;
  }
  cut_ = FindFrameDataCut(*header_, length);
  // The tags at the end of what was held tell where the trailer ends.
  const int64_t tailStart = std::max<int64_t>(length - (terminating + kMaxTagBytes), 0);
  std::vector<uint8_t> tail(static_cast<size_t>(length - tailStart));
  if (!stream_->CopyHeld(tailStart, tail.data(), tail.size())) {
    SetDetail(Named(name_, "cannot read the terminating data"));
    return false;
  }
  MemoryFileIo tailIo(tail);
  ApeTag tags(&tailIo);
  // The file ends with the trailer and then the tags. With a length of 1000000, 160 bytes of tags
  // and a trailer of 40, the trailer starts at 999800.
  const int64_t at = length - tags.GetTagBytes() - terminating;
  // The trailer would start before the bytes that were kept, or before the file itself.
  if (at < tailStart) {
    SetDetail(Named(name_, "cannot read the terminating data"));
    return false;
  }
  trailer_.assign(tail.begin() + (at - tailStart), tail.begin() + (at - tailStart + terminating));
  tailOk_ = true;
  return true;
}

// Returns the trailer's size, 0 when there is none, or an error status. As in WavHeader, the bytes
// are copied only into a buffer large enough for all of them.
int64_t FileDecoder::WavTrailer(void* buffer, size_t size) {
  ClearDetail();
  const int32_t bytes = header_->wavTerminatingBytes;
  if (bytes <= 0) return 0;
  if (stream_ != nullptr) {
    // Reading the tail now would swallow the audio that has not been decoded yet.
    if (position_ < total_) return Fail(nullptr, APE_ERROR_STATE, Named(name_, "the terminating data of a stream comes after its audio"));
    if (!StreamTail()) return APE_ERROR_READ;
    if (buffer != nullptr && size >= trailer_.size()) std::memcpy(buffer, trailer_.data(), trailer_.size());
    return static_cast<int64_t>(trailer_.size());
  }
  // A trailer larger than the whole file can only come from a damaged header, so it is refused
  // before the caller is told to allocate that much.
  if (bytes > header_->apeTotalBytes) return Fail(nullptr, APE_ERROR_READ, Named(name_, "cannot read the terminating data"));
  if (buffer == nullptr || size < static_cast<size_t>(bytes)) return bytes;
  if (apeInfo_->ReadTerminatingData(static_cast<uint8_t*>(buffer), bytes) != 0) {
    return Fail(nullptr, APE_ERROR_READ, Named(name_, "cannot read the terminating data"));
  }
  return bytes;
}

}  // namespace ape::api
