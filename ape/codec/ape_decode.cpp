#include "ape/codec/ape_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ape/codec/console.h"
#include "ape/container/ape_file_info.h"
#include "ape/container/ape_info.h"
#include "ape/container/decoder_factory.h"
#include "ape/container/error_code.h"
#include "ape/decoder/decompressor.h"
#include "ape/decoder/frame_decompressor.h"
#include "ape/encoder/output_file.h"

namespace ape {
namespace {
constexpr int32_t kChunkBlocks = 16384;

JobResult Error(std::string message) {
  JobResult result;
  result.status = kJobError;
  result.message = std::move(message);
  return result;
}

// Where decoded bytes go: nowhere (verify), standard output, or a file that
// replaces its target when complete.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Write(const void* data, size_t bytes) = 0;
  virtual bool Commit() = 0;
};

class NullSink final : public Sink {
 public:
  bool Write(const void*, size_t) override { return true; }
  bool Commit() override { return true; }
};

class StdoutSink final : public Sink {
 public:
  StdoutSink() { SetBinaryMode(stdout); }
  bool Write(const void* data, size_t bytes) override { return std::fwrite(data, 1, bytes, stdout) == bytes; }
  bool Commit() override { return std::fflush(stdout) == 0; }
};

class FileSink final : public Sink {
 public:
  explicit FileSink(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  bool Write(const void* data, size_t bytes) override { return file_->Write(data, bytes); }
  bool Commit() override { return file_->Commit(); }

 private:
  std::unique_ptr<OutputFile> file_;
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

// Copies the stored WAV header or trailing bytes. Their length comes from
// the header; one the file cannot hold is corrupt and is not allocated.
bool CopyInfoBlock(Decompressor* decoder, InfoId countId, InfoId dataId, Sink* sink) {
  const auto bytes = static_cast<int32_t>(decoder->GetInfo(countId));
  if (bytes <= 0) return true;
  const bool canonical = countId == InfoId::WavHeaderBytes &&
                         (decoder->GetInfo(InfoId::FormatFlags) & FormatFlag::CreateWavHeader) != 0;
  if (!canonical && bytes > decoder->GetInfo(InfoId::ApeTotalBytes)) return false;
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (decoder->GetInfo(dataId, reinterpret_cast<InfoValue>(data.data()), bytes) != 0) return false;
  return sink->Write(data.data(), data.size());
}

void NoteFailure(JobResult* result, int32_t frame) {
  ++result->framesFailed;
  if (result->failedFrames.size() < FrameDecompressor::kMaxListedFailures) result->failedFrames.push_back(frame);
}

JobResult Run(const char* input, Sink* sink, bool withWav, const ProgressFn& progress) {
  OpenedDecoder opened = Open(input);
  if (opened.decoder == nullptr) return Error(opened.error);
  Decompressor* decoder = opened.decoder.get();
  JobResult result;
  result.framesChecked = static_cast<int32_t>(decoder->GetInfo(InfoId::TotalFrames));
  const auto blockAlign = static_cast<int32_t>(decoder->GetInfo(InfoId::BlockAlign));
  const auto totalBlocks = static_cast<int32_t>(decoder->GetInfo(InfoId::TotalBlocks));
  const auto blocksPerFrame = static_cast<int32_t>(decoder->GetInfo(InfoId::BlocksPerFrame));
  const bool eightBit = decoder->GetInfo(InfoId::BitsPerSample) == 8;
  if (blockAlign <= 0 || blocksPerFrame <= 0) return Error(std::string(input) + ": malformed APE header");
  if (withWav && !CopyInfoBlock(decoder, InfoId::WavHeaderBytes, InfoId::WavHeaderData, sink)) {
    return Error(std::string(input) + ": cannot read the WAV header");
  }

  auto* frames = dynamic_cast<FrameDecompressor*>(decoder);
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
    if (!sink->Write(buffer.data(), static_cast<size_t>(got) * blockAlign)) return Error("cannot write the output");
    done += got;
    if (progress) progress(done, totalBlocks);
  }
  if (frames != nullptr) {
    result.framesFailed = frames->FailedFrameCount();
    result.failedFrames = frames->FailedFrames();
  }
  if (withWav && !CopyInfoBlock(decoder, InfoId::WavTerminatingBytes, InfoId::WavTerminatingData, sink)) {
    return Error(std::string(input) + ": cannot read the terminating data");
  }
  if (!sink->Commit()) return Error("cannot write the output");
  if (result.framesFailed > 0) result.status = kJobFramesFailed;
  return result;
}
}  // namespace

JobResult DecodeApeFile(const char* input, const char* output, const ProgressFn& progress) {
  if (std::strcmp(output, "-") == 0) {
    StdoutSink sink;
    return Run(input, &sink, true, progress);
  }
  std::unique_ptr<OutputFile> file = CreateOutputFile(output);
  if (file == nullptr) return Error(std::string("cannot create ") + output);
  FileSink sink(std::move(file));
  return Run(input, &sink, true, progress);
}

JobResult VerifyApeFile(const char* input, const ProgressFn& progress) {
  NullSink sink;
  return Run(input, &sink, false, progress);
}

}  // namespace ape
