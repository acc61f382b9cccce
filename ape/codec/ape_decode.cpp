#include "ape/codec/ape_decode.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ape/ape.hpp"
#include "ape/codec/console.h"
#include "ape/codec/input_platform.h"
#include "ape/codec/input_source.h"
#include "ape/output/output_file.h"

namespace ape {
namespace {
constexpr int64_t kChunkBlocks = 16384;
constexpr size_t kMaxListedFailures = 4096;

// Where decoded bytes go: nowhere (verify), an output (a file that takes
// its target's place when complete, a device, standard output), a
// comparison with the original, or a caller's sink.
using Sink = DecodeSink;

class NullSink final : public Sink {
 public:
  bool Write(const void*, size_t) override { return true; }
  bool Commit() override { return true; }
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

// Standard input read in order, as it comes.
int64_t ReadStdin(void*, void* buffer, size_t size) {
  const size_t got = std::fread(buffer, 1, size, stdin);
  if (got == 0 && std::ferror(stdin)) return -1;
  return static_cast<int64_t>(got);
}

// A reader of an input kept whole (a stream the sink needs the end of
// first), as the library's callbacks.
int64_t ReadKept(void* user, void* buffer, size_t size) {
  uint32_t got = 0;
  const auto count = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
  return static_cast<FileIo*>(user)->Read(buffer, count, &got) == 0 ? int64_t{got} : -1;
}
int SeekKept(void* user, int64_t offset, int whence) {
  if (whence < 0 || whence > 2) return -1;
  return static_cast<FileIo*>(user)->Seek(offset, static_cast<SeekOrigin>(whence)) == 0 ? 0 : -1;
}
int64_t TellKept(void* user) { return static_cast<FileIo*>(user)->GetPosition(); }
int64_t SizeKept(void* user) { return static_cast<FileIo*>(user)->GetSize(); }

// The input opened with the library's decoder: a named file directly (a
// FIFO or device as a stream read in order), standard input as such a
// stream; an input whose trailer the sink wants first is kept whole first.
struct OpenedInput {
  std::string name;
  std::unique_ptr<InputSource> kept;
  std::unique_ptr<FileIo> keptReader;
  Decoder decoder;
};

std::string OpenInput(const char* path, const Sink& sink, OpenedInput* input) {
  const bool standardInput = std::strcmp(path, "-") == 0;
  input->name = standardInput ? "standard input" : path;
  int status = APE_OK;
  InputKind kind = InputKind::RegularFile;
  if (!standardInput) {
    const std::string why = ProbeInputPath(path, &kind);
    if (!why.empty()) return input->name + ": cannot open: " + why;
    if (kind == InputKind::Folder) return input->name + ": cannot open: it is a folder";
  }
  const bool stream = standardInput || kind == InputKind::Stream;
  if (stream && sink.NeedsTrailerFirst()) {
    std::string error;
    input->kept = InputSource::Open(path, &error);
    if (input->kept == nullptr) return error;
    input->keptReader = input->kept->NewReader(&error);
    if (input->keptReader == nullptr) return error;
    const ape_io io{ReadKept, SeekKept, TellKept, SizeKept};
    input->decoder = Decoder::OpenIo(io, input->keptReader.get(), 0, &status);
    if (!input->decoder) return input->name + ": " + LastErrorDetail();
    return "";
  }
  if (standardInput) {
    SetBinaryMode(stdin);
    const ape_io io{ReadStdin, nullptr, nullptr, nullptr};
    input->decoder = Decoder::OpenIo(io, nullptr, 0, &status);
    if (!input->decoder) return input->name + ": " + LastErrorDetail();
    return "";
  }
  input->decoder = Decoder::OpenFile(CommandLineTextToUtf8(path).c_str(), 0, &status);
  if (!input->decoder) {
    // The library names the file as UTF-8; the message names it as given.
    std::string detail = LastErrorDetail();
    const std::string utf8 = CommandLineTextToUtf8(path);
    if (detail.rfind(utf8 + ": ", 0) == 0) detail = input->name + detail.substr(utf8.size());
    return detail;
  }
  return "";
}

void NoteFailure(JobResult* result, uint32_t frame) {
  ++result->framesFailed;
  if (result->failedFrames.size() < kMaxListedFailures) result->failedFrames.push_back(static_cast<int32_t>(frame));
}

void TakeFailures(Decoder* decoder, JobResult* result) {
  ape_frame_failure failure;
  while (decoder->NextFailure(&failure)) NoteFailure(result, failure.frame);
}

// What a cut means for the part decoded: whether it reaches it, and then
// the bytes missing and the first frame lost.
bool NoteCut(const ape_file_state& state, const ape_stream_info& info, bool ranged, int64_t firstFrame,
             int64_t frames, JobResult* result) {
  if (!state.truncated) return false;
  const bool framesLost = state.first_lost_frame < info.total_frames;
  const bool touches = framesLost ? state.first_lost_frame < firstFrame + frames : !ranged;
  if (touches) {
    result->missingBytes = static_cast<int64_t>(state.missing_bytes);
    result->firstLostFrame = framesLost ? static_cast<int32_t>(state.first_lost_frame) : -1;
  }
  return touches;
}

JobResult Run(const char* path, Sink* sink, bool withWav, const DecodeOptions& options, const ProgressFn& progress) {
  OpenedInput input;
  std::string error = OpenInput(path, *sink, &input);
  if (!error.empty()) return JobError(error);
  Decoder& decoder = input.decoder;
  const std::string& name = input.name;
  const ape_stream_info info = decoder.Info();
  sink->Opened(decoder);

  JobResult result;
  result.sampleRate = static_cast<int32_t>(info.sample_rate);
  result.blocksPerFrame = static_cast<int32_t>(info.blocks_per_frame);
  result.totalBlocks = static_cast<int64_t>(info.total_blocks);
  result.totalFrames = static_cast<int32_t>(info.total_frames);
  const auto total = static_cast<int64_t>(info.total_blocks);
  BlockRange range{0, total};
  if (options.skip || options.until) {
    error = ResolveRange(options.skip ? &*options.skip : nullptr, options.until ? &*options.until : nullptr, total,
                         static_cast<int32_t>(info.sample_rate), &range);
    if (!error.empty()) return JobError(name + ": " + error);
  }
  // A part that is the whole file is the whole file, byte for byte.
  const bool ranged = range.first != 0 || range.end != total;
  result.firstBlock = range.first;
  result.endBlock = range.end;
  result.audioBlocks = range.end - range.first;
  const int64_t perFrame = std::max<int64_t>(info.blocks_per_frame, 1);
  int64_t firstFrame = 0, frames = 0;
  if (range.end > range.first) {
    firstFrame = range.first / perFrame;
    frames = (range.end - 1) / perFrame - firstFrame + 1;
  }
  result.framesChecked = ranged ? static_cast<int32_t>(frames) : static_cast<int32_t>(info.total_frames);
  // Damage outside the part does not touch what is written. A stream
  // knows its end only once it has been read.
  bool cutTouches = NoteCut(decoder.FileState(), info, ranged, firstFrame, frames, &result);
  if (!ranged) {
    ape_header_mismatch mismatch;
    for (size_t i = 0; ape_decoder_header_mismatch(decoder.get(), i, &mismatch) == 1; ++i) {
      result.headerMismatches.push_back({mismatch.field, mismatch.stored, mismatch.expected, mismatch.text});
    }
  }
  if (options.threads > 1) decoder.SetThreads(static_cast<unsigned>(options.threads));
  if (range.first > 0 && decoder.Seek(static_cast<uint64_t>(range.first)) != APE_OK) {
    return JobError(name + ": " + LastErrorDetail());
  }

  if (withWav) {
    std::vector<uint8_t> header;
    if (ranged) {
      // The canonical header of the part, RF64 past what RIFF holds.
      const auto blocks = static_cast<uint64_t>(range.end - range.first);
      const int64_t bytes = ape_wav_header_for(&info, blocks, 0, nullptr, 0);
      if (bytes <= 0) return JobError(name + ": cannot make the WAV header");
      header.resize(static_cast<size_t>(bytes));
      ape_wav_header_for(&info, blocks, 0, header.data(), header.size());
    } else {
      header = decoder.WavHeader();
      if (header.empty()) return JobError(name + ": cannot read the WAV header");
    }
    if (!sink->Write(header.data(), header.size())) return JobError(sink->Failure());
  }

  std::vector<uint8_t> buffer;
  try {
    buffer.resize(static_cast<size_t>(std::min<int64_t>(kChunkBlocks, std::max<int64_t>(range.end - range.first, 1))) *
                  info.block_align);
  } catch (const std::bad_alloc&) {
    return JobError(name + ": frames too large");
  }
  int64_t position = range.first;
  while (position < range.end) {
    const int64_t want = std::min<int64_t>(kChunkBlocks, range.end - position);
    const int64_t got = decoder.Read(buffer.data(), static_cast<size_t>(want));
    TakeFailures(&decoder, &result);
    if (got < 0) return JobError(name + ": " + LastErrorDetail());
    if (got == 0) return JobError(name + ": decoding stopped early");
    if (!sink->Write(buffer.data(), static_cast<size_t>(got) * info.block_align)) return JobError(sink->Failure());
    position += got;
    if (progress) progress(position - range.first, range.end - range.first);
  }
  // A stream's end is known now.
  if (input.decoder.FileState().truncated) cutTouches = NoteCut(decoder.FileState(), info, ranged, firstFrame, frames, &result);
  // The terminating data sits at the end of the file: a file cut short has
  // lost it, and a part has none.
  if (withWav && !ranged && !cutTouches && info.wav_trailer_bytes > 0) {
    const std::vector<uint8_t> trailer = decoder.WavTrailer();
    if (trailer.size() != info.wav_trailer_bytes) return JobError(name + ": cannot read the terminating data");
    if (!sink->Write(trailer.data(), trailer.size())) return JobError(sink->Failure());
  }
  if (!sink->Commit()) return JobError(sink->Failure());
  // A file that ends just where a frame starts may still cut the frame
  // before it, whose last word the reader needs: when that one failed, the
  // loss starts there.
  if (result.firstLostFrame > 0 && std::find(result.failedFrames.begin(), result.failedFrames.end(),
                                             result.firstLostFrame - 1) != result.failedFrames.end()) {
    --result.firstLostFrame;
  }
  result.wroteAudio = withWav;
  if (result.framesFailed > 0 || cutTouches || !result.headerMismatches.empty()) result.status = kJobFramesFailed;
  return result;
}
}  // namespace

JobResult DecodeApeToSink(const char* input, DecodeSink* sink, const DecodeOptions& options,
                          const ProgressFn& progress) {
  return Run(input, sink, true, options, progress);
}

JobResult DecodeApeFile(const char* input, const char* output, const DecodeOptions& options,
                        const ProgressFn& progress) {
  const OutputPolicy policy{options.force, false};
  std::string error = CheckOutputTarget(output, policy, {input});
  if (!error.empty()) return JobError(error);
  std::unique_ptr<OutputFile> file = OpenOutput(output, policy, &error);
  if (file == nullptr) return JobError(error);
  OutputFileSink sink(std::move(file));
  return Run(input, &sink, true, options, progress);
}

JobResult CompareApeFile(const char* input, const char* original, int32_t threads) {
  FILE* file = OpenForReading(original);
  if (file == nullptr) return JobError(std::string("cannot open ") + original + ": " + std::strerror(errno));
  CompareSink sink(file);
  DecodeOptions options;
  options.threads = threads;
  JobResult result = Run(input, &sink, true, options, nullptr);
  const bool same = sink.Same();
  std::fclose(file);
  if (result.status == kJobOk && !same) {
    result.status = kJobError;
    result.message = std::string(input) + " does not decode to " + original;
  }
  return result;
}

JobResult DecodeApeToSink(const char* input, DecodeSink* sink, const ProgressFn& progress, int32_t threads) {
  DecodeOptions options;
  options.threads = threads;
  return Run(input, sink, true, options, progress);
}

JobResult VerifyApeFile(const char* input, const DecodeOptions& options, const ProgressFn& progress) {
  NullSink sink;
  return Run(input, &sink, false, options, progress);
}

JobResult VerifyApeFile(const char* input, const ProgressFn& progress, int32_t threads) {
  DecodeOptions options;
  options.threads = threads;
  return VerifyApeFile(input, options, progress);
}

}  // namespace ape
