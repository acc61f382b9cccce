#include "ape/codec/ape_decode.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ape/codec/console.h"
#include "ape/codec/ordered_work.h"
#include "ape/container/ape_file_info.h"
#include "ape/container/ape_info.h"
#include "ape/container/decoder_factory.h"
#include "ape/container/error_code.h"
#include "ape/container/file_io.h"
#include "ape/decoder/decompressor.h"
#include "ape/decoder/frame_decompressor.h"
#include "ape/output/output_file.h"

namespace ape {
namespace {
constexpr int32_t kChunkBlocks = 16384;

JobResult Error(std::string message) {
  JobResult result;
  result.status = kJobError;
  result.message = std::move(message);
  return result;
}

// Where decoded bytes go: nowhere (verify), an output (a file that takes
// its target's place when complete, a device, standard output), a
// comparison with the original, or a caller's sink.
using Sink = DecodeSink;

class NullSink final : public Sink {
 public:
  bool Write(const void*, size_t) override { return true; }
  bool Commit() override { return true; }
};

class OutputSink final : public Sink {
 public:
  explicit OutputSink(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  bool Write(const void* data, size_t bytes) override { return file_->Write(data, bytes); }
  bool Commit() override { return file_->Commit(); }
  std::string Failure() const override { return file_->Error(); }

 private:
  std::unique_ptr<OutputFile> file_;
};

// Compares the decoded bytes with a file instead of writing them.
class CompareSink final : public Sink {
 public:
  explicit CompareSink(FILE* original) : original_(original) {}
  bool Write(const void* data, size_t bytes) override {
    if (!same_) return true;
    buffer_.resize(bytes);
    if (std::fread(buffer_.data(), 1, bytes, original_) != bytes || std::memcmp(buffer_.data(), data, bytes) != 0)
      same_ = false;
    return true;
  }
  bool Commit() override { return true; }
  // Whether everything matched and the original has nothing more.
  bool Same() { return same_ && std::fgetc(original_) == EOF; }

 private:
  FILE* original_;
  std::vector<uint8_t> buffer_;
  bool same_ = true;
};

struct OpenedDecoder {
  std::unique_ptr<Decompressor> decoder;
  std::string error;
};

OpenedDecoder Open(const char* input) {
  OpenedDecoder out;
  std::unique_ptr<WideChar[]> name = CommandLineNameToWide(input);
  int32_t error = 0;
  auto* info = new ApeInfo(&error, name.get());
  if (error != 0) {
    delete info;
    out.error = std::string(input) + ": cannot open or not an APE file";
    return out;
  }
  const auto version = static_cast<int32_t>(info->GetInfo(InfoId::Version));
  out.decoder.reset(CreateDecompressor(info, -1, -1, &error));
  if (out.decoder == nullptr) {
    if (error == 0) delete info;  // not taken over
    out.error = std::string(input) + ": cannot decode APE version " + std::to_string(version);
  }
  return out;
}

// Copies the stored WAV header or trailing bytes (`what` in messages):
// "" or the error. Their length comes from the header; one the file cannot
// hold is corrupt and is not allocated.
std::string CopyInfoBlock(const char* input, Decompressor* decoder, InfoId countId, InfoId dataId,
                          const char* what, Sink* sink) {
  const std::string unreadable = std::string(input) + ": cannot read " + what;
  const auto bytes = static_cast<int32_t>(decoder->GetInfo(countId));
  if (bytes <= 0) return "";
  const bool canonical = countId == InfoId::WavHeaderBytes &&
                         (decoder->GetInfo(InfoId::FormatFlags) & FormatFlag::CreateWavHeader) != 0;
  if (!canonical && bytes > decoder->GetInfo(InfoId::ApeTotalBytes)) return unreadable;
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return unreadable;
  }
  if (decoder->GetInfo(dataId, reinterpret_cast<InfoValue>(data.data()), bytes) != 0) return unreadable;
  return sink->Write(data.data(), data.size()) ? "" : sink->Failure();
}

void NoteFailure(JobResult* result, int32_t frame) {
  ++result->framesFailed;
  if (result->failedFrames.size() < FrameDecompressor::kMaxListedFailures) result->failedFrames.push_back(frame);
}

// Workers place their readers on frames through the seek table, while one
// decoder reads the frames one after another. The two agree when the table
// rises strictly inside the file; on any other table the file is decoded
// by one thread, as it always was.
bool SeekTableRises(Decompressor* decoder, int32_t totalFrames) {
  auto* io = reinterpret_cast<FileIo*>(decoder->GetInfo(InfoId::Io));
  if (io == nullptr) return false;
  const int64_t fileBytes = static_cast<uint32_t>(io->GetSize());
  int64_t previous = -1;
  for (int32_t frame = 0; frame < totalFrames; ++frame) {
    const int64_t at = static_cast<uint32_t>(decoder->GetInfo(InfoId::SeekByte, frame));
    if (at <= previous || at >= fileBytes) return false;
    previous = at;
  }
  return true;
}

// One frame decoded by a worker.
struct DecodedFrame {
  std::vector<uint8_t> pcm;
  int32_t code = 0;
};

// Decodes the frames of a current-format file on `threads` workers, each
// with its own decoder opened on the file, and writes them in order. At
// most two frames per worker are held at once.
bool RunFrames(const char* input, int32_t totalFrames, int32_t blockAlign, int32_t threads, Sink* sink,
               JobResult* result, std::string* error, const ProgressFn& progress, int64_t totalBlocks) {
  std::vector<std::unique_ptr<Decompressor>> decoders;
  std::vector<std::function<DecodedFrame(int64_t)>> workers;
  for (int32_t i = 0; i < threads; ++i) {
    OpenedDecoder opened = Open(input);
    auto* frames = dynamic_cast<FrameDecompressor*>(opened.decoder.get());
    if (frames == nullptr) {
      *error = opened.error.empty() ? std::string(input) + ": cannot open a second decoder" : opened.error;
      return false;
    }
    decoders.push_back(std::move(opened.decoder));
    workers.emplace_back([frames, blockAlign](int64_t task) {
      DecodedFrame out;
      const auto frame = static_cast<int32_t>(task);
      const auto blocks = static_cast<int32_t>(frames->GetInfo(InfoId::FrameBlocks, frame));
      try {
        out.pcm.resize(static_cast<size_t>(std::max(blocks, 0)) * static_cast<size_t>(blockAlign));
      } catch (const std::bad_alloc&) {
        out.code = ErrorCode::InsufficientMemory;
        return out;
      }
      int32_t got = 0;
      out.code = frames->DecodeFrame(frame, out.pcm.data(), &got);
      if (got < blocks && out.code == 0) out.code = ErrorCode::Undefined;
      return out;
    });
  }
  int64_t done = 0;
  const std::function<bool(int64_t, DecodedFrame&)> consume = [&](int64_t task, DecodedFrame& frame) {
    if (frame.code != 0 && frame.code != ErrorCode::InvalidChecksum) {
      *error = std::string(input) + ": decoding failed (error " + std::to_string(frame.code) + ")";
      return false;
    }
    if (frame.code == ErrorCode::InvalidChecksum) NoteFailure(result, static_cast<int32_t>(task));
    if (!sink->Write(frame.pcm.data(), frame.pcm.size())) {
      *error = sink->Failure();
      return false;
    }
    done += static_cast<int64_t>(frame.pcm.size()) / blockAlign;
    if (progress) progress(done, totalBlocks);
    return true;
  };
  return RunOrdered<DecodedFrame>(workers, totalFrames, 2 * threads, consume);
}

JobResult Run(const char* input, Sink* sink, bool withWav, const ProgressFn& progress, int32_t threads) {
  OpenedDecoder opened = Open(input);
  if (opened.decoder == nullptr) return Error(opened.error);
  Decompressor* decoder = opened.decoder.get();
  JobResult result;
  result.framesChecked = static_cast<int32_t>(decoder->GetInfo(InfoId::TotalFrames));
  result.audioBlocks = static_cast<int32_t>(decoder->GetInfo(InfoId::TotalBlocks));
  result.sampleRate = static_cast<int32_t>(decoder->GetInfo(InfoId::SampleRate));
  const auto blockAlign = static_cast<int32_t>(decoder->GetInfo(InfoId::BlockAlign));
  const auto totalBlocks = static_cast<int32_t>(decoder->GetInfo(InfoId::TotalBlocks));
  const auto blocksPerFrame = static_cast<int32_t>(decoder->GetInfo(InfoId::BlocksPerFrame));
  const bool eightBit = decoder->GetInfo(InfoId::BitsPerSample) == 8;
  if (blockAlign <= 0 || blocksPerFrame <= 0) return Error(std::string(input) + ": malformed APE header");
  if (withWav) {
    const std::string error =
        CopyInfoBlock(input, decoder, InfoId::WavHeaderBytes, InfoId::WavHeaderData, "the WAV header", sink);
    if (!error.empty()) return Error(error);
  }

  auto* frames = dynamic_cast<FrameDecompressor*>(decoder);
  const auto totalFrames = static_cast<int32_t>(decoder->GetInfo(InfoId::TotalFrames));
  if (frames != nullptr && threads > 1 && totalFrames > 1 && SeekTableRises(decoder, totalFrames)) {
    std::string error;
    if (!RunFrames(input, totalFrames, blockAlign, std::min(threads, totalFrames), sink, &result, &error,
                   progress, totalBlocks)) {
      return Error(error);
    }
    if (withWav) {
      error = CopyInfoBlock(input, decoder, InfoId::WavTerminatingBytes, InfoId::WavTerminatingData,
                            "the terminating data", sink);
      if (!error.empty()) return Error(error);
    }
    if (!sink->Commit()) return Error(sink->Failure());
    if (result.framesFailed > 0) result.status = kJobFramesFailed;
    return result;
  }
  // The current-format decoder lists its failed frames itself; other
  // decoders are asked for one frame at a time so that a failure can be
  // pinned to its frame.
  const int32_t chunk = frames != nullptr ? kChunkBlocks : blocksPerFrame;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(static_cast<size_t>(chunk) * static_cast<size_t>(blockAlign));
  } catch (const std::bad_alloc&) {
    return Error(std::string(input) + ": frames too large");
  }
  int64_t done = 0;
  while (done < totalBlocks) {
    int32_t got = 0;
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(chunk, totalBlocks - done));
    const int32_t code = decoder->GetData(buffer.data(), want, &got);
    if (frames == nullptr && (code != 0 || got < want)) {
      // A failed frame delivers nothing and the decoder goes on with the
      // next one: its blocks are written as silence.
      NoteFailure(&result, static_cast<int32_t>(done / blocksPerFrame));
      std::memset(buffer.data() + static_cast<size_t>(got) * blockAlign, eightBit ? 0x80 : 0,
                  static_cast<size_t>(want - got) * blockAlign);
      got = want;
    } else if (code != 0 && code != ErrorCode::InvalidChecksum) {
      return Error(std::string(input) + ": decoding failed (error " + std::to_string(code) + ")");
    }
    if (got <= 0) return Error(std::string(input) + ": decoding stopped early");
    if (!sink->Write(buffer.data(), static_cast<size_t>(got) * blockAlign)) return Error(sink->Failure());
    done += got;
    if (progress) progress(done, totalBlocks);
  }
  if (frames != nullptr) {
    result.framesFailed = frames->FailedFrameCount();
    result.failedFrames = frames->FailedFrames();
  }
  if (withWav) {
    const std::string error = CopyInfoBlock(input, decoder, InfoId::WavTerminatingBytes,
                                            InfoId::WavTerminatingData, "the terminating data", sink);
    if (!error.empty()) return Error(error);
  }
  if (!sink->Commit()) return Error(sink->Failure());
  if (result.framesFailed > 0) result.status = kJobFramesFailed;
  return result;
}
}  // namespace

JobResult DecodeApeFile(const char* input, const char* output, const DecodeOptions& options,
                        const ProgressFn& progress) {
  const OutputPolicy policy{options.force, false};
  std::string error = CheckOutputTarget(output, policy, {input});
  if (!error.empty()) return Error(error);
  std::unique_ptr<OutputFile> file = OpenOutput(output, policy, &error);
  if (file == nullptr) return Error(error);
  OutputSink sink(std::move(file));
  return Run(input, &sink, true, progress, options.threads);
}

JobResult CompareApeFile(const char* input, const char* original, int32_t threads) {
  FILE* file = OpenForReading(original);
  if (file == nullptr) return Error(std::string("cannot open ") + original + ": " + std::strerror(errno));
  CompareSink sink(file);
  JobResult result = Run(input, &sink, true, nullptr, threads);
  const bool same = sink.Same();
  std::fclose(file);
  if (result.status == kJobOk && !same) {
    result.status = kJobError;
    result.message = std::string(input) + " does not decode to " + original;
  }
  return result;
}

JobResult DecodeApeToSink(const char* input, DecodeSink* sink, const ProgressFn& progress, int32_t threads) {
  return Run(input, sink, true, progress, threads);
}

JobResult VerifyApeFile(const char* input, const ProgressFn& progress, int32_t threads) {
  NullSink sink;
  return Run(input, &sink, false, progress, threads);
}

}  // namespace ape
