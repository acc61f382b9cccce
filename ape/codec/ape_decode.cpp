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
#include "ape/codec/input_source.h"
#include "ape/codec/ordered_work.h"
#include "ape/common/decompressor.h"
#include "ape/container/ape_file_info.h"
#include "ape/container/ape_header_reader.h"
#include "ape/container/ape_info.h"
#include "ape/container/error_code.h"
#include "ape/container/file_io.h"
#include "ape/container/frame_data_check.h"
#include "ape/container/wav_header_check.h"
#include "ape/decoder/frame_decompressor.h"
#include "ape/factory/decoder_factory.h"
#include "ape/legacy/legacy_decompressor.h"
#include "ape/output/output_file.h"

namespace ape {
namespace {
constexpr int32_t kChunkBlocks = 16384;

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

// The header of the input, read through a reader of its own: "" or the
// message naming why the input is not a readable APE file.
std::string OpenInfo(const InputSource& source, std::unique_ptr<FileIo>* io, std::unique_ptr<ApeInfo>* info) {
  std::string error;
  *io = source.NewReader(&error);
  if (*io == nullptr) return error;
  int32_t code = 0;
  info->reset(new ApeInfo(&code, io->get()));
  if (code == 0) return "";
  info->reset();
  // The file information object keeps no reason; the header reader says it.
  ApeHeaderReader reader(io->get());
  ApeFileInfo scratch;
  reader.Analyze(&scratch);
  return source.Name() + ": " +
         (reader.LastFailure() == ApeHeaderReader::Failure::None ? "not an APE file" : reader.LastFailureText());
}

// A decoder on `info` (taken over), limited to [first, end) when ranged:
// "" or the message naming why none can be built.
std::string OpenDecoder(std::unique_ptr<ApeInfo> info, bool ranged, int64_t first, int64_t end,
                        const std::string& name, const std::string& refusal, std::unique_ptr<Decompressor>* out) {
  const auto version = static_cast<int32_t>(info->GetInfo(InfoId::Version));
  int32_t error = 0;
  ApeInfo* raw = info.release();
  Decompressor* decoder = CreateDecompressor(raw, ranged ? static_cast<int32_t>(first) : -1,
                                             ranged ? static_cast<int32_t>(end) : -1, &error);
  if (decoder == nullptr) {
    if (error == 0) delete raw;  // not taken over
    return name + ": cannot decode: " +
           (refusal.empty() ? "no decoder reads version " + std::to_string(version) + " files" : refusal);
  }
  out->reset(decoder);
  return "";
}

// A whole-file current-format decoder for a worker, with the reader it
// reads through (declared first, so that it outlives the decoder).
struct WorkerDecoder {
  std::unique_ptr<FileIo> io;
  std::unique_ptr<Decompressor> decoder;
};

std::string OpenWorkerDecoder(const InputSource& source, WorkerDecoder* out) {
  std::unique_ptr<ApeInfo> info;
  std::string error = OpenInfo(source, &out->io, &info);
  if (error.empty()) error = OpenDecoder(std::move(info), false, 0, 0, source.Name(), "", &out->decoder);
  if (error.empty() && dynamic_cast<FrameDecompressor*>(out->decoder.get()) == nullptr) {
    error = source.Name() + ": cannot open a second decoder";
  }
  return error;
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

// What the decoding loops share: the file's layout and the part to decode.
struct Plan {
  std::string name;
  int32_t blockAlign = 0;
  int32_t blocksPerFrame = 0;
  int64_t first = 0;  // the part's blocks [first, end)
  int64_t end = 0;
  int32_t firstFrame = 0;
  int32_t frames = 0;  // frames the part touches
  uint8_t silence = 0;
};

// Decodes the part's frames of a current-format file on `threads` workers,
// each with its own decoder, and writes them in order, the first and last
// cut to the part. At most two frames per worker are held at once.
bool RunFrames(const InputSource& source, const Plan& plan, int32_t threads, Sink* sink, JobResult* result,
               std::string* error, const ProgressFn& progress) {
  std::vector<WorkerDecoder> decoders(static_cast<size_t>(threads));
  std::vector<std::function<DecodedFrame(int64_t)>> workers;
  for (WorkerDecoder& opened : decoders) {
    *error = OpenWorkerDecoder(source, &opened);
    if (!error->empty()) return false;
    auto* frames = static_cast<FrameDecompressor*>(opened.decoder.get());
    workers.emplace_back([frames, &plan](int64_t task) {
      DecodedFrame out;
      const auto frame = static_cast<int32_t>(plan.firstFrame + task);
      const auto blocks = static_cast<int32_t>(frames->GetInfo(InfoId::FrameBlocks, frame));
      try {
        out.pcm.resize(static_cast<size_t>(std::max(blocks, 0)) * static_cast<size_t>(plan.blockAlign));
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
    const auto index = static_cast<int32_t>(plan.firstFrame + task);
    if (frame.code != 0 && frame.code != ErrorCode::InvalidChecksum) {
      *error = plan.name + ": decoding failed (error " + std::to_string(frame.code) + ")";
      return false;
    }
    if (frame.code == ErrorCode::InvalidChecksum) NoteFailure(result, index);
    const int64_t frameFirst = int64_t{index} * plan.blocksPerFrame;
    const int64_t frameEnd = frameFirst + static_cast<int64_t>(frame.pcm.size()) / plan.blockAlign;
    const int64_t from = std::max(plan.first, frameFirst), to = std::min(plan.end, frameEnd);
    if (to > from && !sink->Write(frame.pcm.data() + (from - frameFirst) * plan.blockAlign,
                                  static_cast<size_t>(to - from) * static_cast<size_t>(plan.blockAlign))) {
      *error = sink->Failure();
      return false;
    }
    done += std::max<int64_t>(to - from, 0);
    if (progress) progress(done, plan.end - plan.first);
    return true;
  };
  return RunOrdered<DecodedFrame>(workers, plan.frames, 2 * threads, consume);
}

// Writes `blocks` blocks of silence.
bool WriteSilence(Sink* sink, const Plan& plan, int64_t blocks) {
  std::vector<uint8_t> zeros(static_cast<size_t>(std::min<int64_t>(blocks, kChunkBlocks)) * plan.blockAlign,
                             plan.silence);
  while (blocks > 0) {
    const int64_t n = std::min<int64_t>(blocks, kChunkBlocks);
    if (!sink->Write(zeros.data(), static_cast<size_t>(n) * plan.blockAlign)) return false;
    blocks -= n;
  }
  return true;
}

JobResult Run(const char* path, Sink* sink, bool withWav, const DecodeOptions& options, const ProgressFn& progress) {
  std::string error;
  std::unique_ptr<InputSource> source = InputSource::Open(path, &error);
  if (source == nullptr) return JobError(error);
  const std::string& name = source->Name();
  std::unique_ptr<FileIo> io;
  std::unique_ptr<ApeInfo> info;
  if (error = OpenInfo(*source, &io, &info); !error.empty()) return JobError(error);
  sink->Opened(info.get());

  // What the header says, before the decoder takes the information over.
  const auto& file = *reinterpret_cast<const ApeFileInfo*>(info->GetInfo(InfoId::FileInfoRecord));
  JobResult result;
  result.sampleRate = file.sampleRate;
  result.blocksPerFrame = file.blocksPerFrame;
  result.totalBlocks = file.totalBlocks;
  result.totalFrames = file.totalFrames;
  const std::string refusal = DescribeDecoderRefusal(file);
  const FrameDataCut cut = FindFrameDataCut(file, io->GetSize());
  std::vector<WavHeaderMismatch> mismatches = CheckStoredWavHeader(file);

  Plan plan;
  plan.name = name;
  plan.blockAlign = file.blockAlign;
  plan.blocksPerFrame = file.blocksPerFrame;
  plan.silence = file.bitsPerSample == 8 ? 0x80 : 0;
  BlockRange range{0, file.totalBlocks};
  if (options.skip || options.until) {
    error = ResolveRange(options.skip ? &*options.skip : nullptr, options.until ? &*options.until : nullptr,
                         file.totalBlocks, file.sampleRate, &range);
    if (!error.empty()) return JobError(name + ": " + error);
  }
  // A part that is the whole file is the whole file, byte for byte.
  const bool ranged = range.first != 0 || range.end != file.totalBlocks;
  plan.first = range.first;
  plan.end = range.end;
  result.firstBlock = range.first;
  result.endBlock = range.end;
  result.audioBlocks = range.end - range.first;
  if (plan.blocksPerFrame > 0 && range.end > range.first) {
    plan.firstFrame = static_cast<int32_t>(range.first / plan.blocksPerFrame);
    plan.frames = static_cast<int32_t>((range.end - 1) / plan.blocksPerFrame) - plan.firstFrame + 1;
  }
  result.framesChecked = ranged ? plan.frames : file.totalFrames;
  // Damage outside the part does not touch what is written.
  const bool cutTouches = cut.missingBytes > 0 && (cut.firstLostFrame >= 0 ? cut.firstLostFrame < plan.firstFrame + plan.frames : !ranged);
  if (cutTouches) {
    result.missingBytes = cut.missingBytes;
    result.firstLostFrame = cut.firstLostFrame;
  }
  if (!ranged) result.headerMismatches = std::move(mismatches);

  std::unique_ptr<Decompressor> decoder;
  if (error = OpenDecoder(std::move(info), ranged, range.first, range.end, name, refusal, &decoder); !error.empty()) {
    return JobError(error);
  }
  auto* frames = dynamic_cast<FrameDecompressor*>(decoder.get());
  auto* legacy = dynamic_cast<LegacyDecompressor*>(decoder.get());
  if (plan.blockAlign <= 0 || plan.blocksPerFrame <= 0) return JobError(name + ": malformed APE header");

  // The decoder sets itself up and finds the part's start on its first
  // call (a request for no blocks does just that). A decoder that cannot
  // is refused once, with the reason; a legacy decoder whose first frame
  // fails has set up and goes on after that frame; a part that starts where
  // the file is cut off is all silence.
  bool firstFrameFailed = false, allLost = false;
  if (plan.frames > 0) {
    uint8_t none[1];
    int32_t got = 0;
    if (const int32_t started = decoder->GetData(none, 0, &got); started != 0) {
      if (legacy != nullptr && !legacy->FailedFrames().empty()) {
        firstFrameFailed = true;
      } else if (cutTouches && cut.firstLostFrame >= 0 && plan.firstFrame >= cut.firstLostFrame) {
        allLost = true;
      } else {
        return JobError(name + ": cannot decode: " +
                     (refusal.empty() ? "the decoder cannot start (error " + std::to_string(started) + ")" : refusal));
      }
    }
  }

  if (withWav) {
    bool header = true;
    if (ranged) {
      uint8_t canonical[44];
      header = decoder->GetInfo(InfoId::WavHeaderData, reinterpret_cast<InfoValue>(canonical), sizeof canonical) == 0 &&
               sink->Write(canonical, sizeof canonical);
    } else {
      const std::string copied = CopyInfoBlock(name.c_str(), decoder.get(), InfoId::WavHeaderBytes,
                                               InfoId::WavHeaderData, "the WAV header", sink);
      if (!copied.empty()) return JobError(copied);
    }
    if (!header) return JobError(name + ": cannot read the WAV header");
  }

  const int32_t threads = std::min(options.threads, plan.frames);
  if (frames != nullptr && !allLost && threads > 1 && SeekTableRises(decoder.get(), file.totalFrames)) {
    if (!RunFrames(*source, plan, threads, sink, &result, &error, progress)) return JobError(error);
  } else if (allLost) {
    for (int32_t f = plan.firstFrame; f < plan.firstFrame + plan.frames; ++f) NoteFailure(&result, f);
    if (!WriteSilence(sink, plan, plan.end - plan.first)) return JobError(sink->Failure());
  } else {
    // The current-format decoder lists its failed frames itself; the
    // legacy one is asked for one frame at a time (up to the frame's end),
    // so that a failure can be pinned to its frame.
    const int32_t chunk = frames != nullptr ? kChunkBlocks : plan.blocksPerFrame;
    std::vector<uint8_t> buffer;
    try {
      buffer.resize(static_cast<size_t>(chunk) * static_cast<size_t>(plan.blockAlign));
    } catch (const std::bad_alloc&) {
      return JobError(name + ": frames too large");
    }
    int64_t position = plan.first;
    while (position < plan.end) {
      const int64_t frameEnd = (position / plan.blocksPerFrame + 1) * plan.blocksPerFrame;
      const auto want = static_cast<int32_t>(
          std::min<int64_t>(frames != nullptr ? chunk : frameEnd - position, plan.end - position));
      int32_t got = 0;
      int32_t code = 0;
      if (firstFrameFailed) {
        firstFrameFailed = false;
        code = ErrorCode::Undefined;
      } else {
        code = decoder->GetData(buffer.data(), want, &got);
      }
      if (frames == nullptr && (code != 0 || got < want)) {
        // A failed frame delivers nothing and the decoder goes on with the
        // next one: its blocks are written as silence.
        NoteFailure(&result, static_cast<int32_t>(position / plan.blocksPerFrame));
        std::memset(buffer.data() + static_cast<size_t>(got) * plan.blockAlign, plan.silence,
                    static_cast<size_t>(want - got) * plan.blockAlign);
        got = want;
      } else if (code != 0 && code != ErrorCode::InvalidChecksum) {
        return JobError(name + ": decoding failed (error " + std::to_string(code) + ")");
      }
      if (got <= 0) return JobError(name + ": decoding stopped early");
      if (!sink->Write(buffer.data(), static_cast<size_t>(got) * plan.blockAlign)) return JobError(sink->Failure());
      position += got;
      if (progress) progress(position - plan.first, plan.end - plan.first);
    }
    if (frames != nullptr) {
      result.framesFailed = frames->FailedFrameCount();
      result.failedFrames = frames->FailedFrames();
    }
  }
  // The terminating data sits at the end of the file: a file cut short has
  // lost it, and a part has none.
  if (withWav && !ranged && !cutTouches) {
    error = CopyInfoBlock(name.c_str(), decoder.get(), InfoId::WavTerminatingBytes, InfoId::WavTerminatingData,
                          "the terminating data", sink);
    if (!error.empty()) return JobError(error);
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
