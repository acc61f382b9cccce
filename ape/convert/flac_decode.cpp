#include "ape/convert/flac_decode.h"

#include <cstring>
#include <memory>
#include <string>

#include "ape/codec/ape_decode.h"
#include "ape/codec/console.h"
#include "ape/codec/cue_decode.h"
#include "ape/container/ape_tag.h"
#include "ape/container/file_io.h"
#include "ape/convert/flac_writer.h"
#include "ape/convert/tag_mapping.h"
#include "ape/convert/tag_read.h"
#include "ape/convert/wav_stream_splitter.h"
#include "ape/output/output_file.h"

namespace ape {
namespace {
JobResult Error(std::string message) {
  JobResult result;
  result.status = kJobError;
  result.message = std::move(message);
  return result;
}

// The APE tag of a named file as items; none for standard input.
TagItems ReadFileTags(const char* input) {
  if (std::strcmp(input, "-") == 0) return {};
  std::unique_ptr<FileIo> io(CreatePlatformFileIo());
  if (io == nullptr || io->Open(CommandLineNameToWide(input).get()) != 0) return {};
  TagItems items;
  {
    ApeTag tag(io.get());
    items = ItemsOfTag(tag);
  }
  io->Close();
  return items;
}

// Turns the decoded WAV stream into FLAC.
class FlacSink final : public DecodeSink {
 public:
  FlacSink(OutputFile* output, TagItems tags, std::vector<std::string>* notes)
      : output_(output), tags_(std::move(tags)), notes_(notes) {
    splitter_.onFormat = [this](const WaveFormatEx& wave, int64_t dataBytes) { return Start(wave, dataBytes); };
    splitter_.onSamples = [this](const uint8_t* data, size_t bytes) {
      if (writer_->Write(data, bytes)) return true;
      error_ = writer_->Error();
      return false;
    };
  }
  bool Write(const void* data, size_t bytes) override {
    if (splitter_.Write(data, bytes)) return true;
    if (error_.empty()) error_ = splitter_.Error();
    return false;
  }
  bool Commit() override {
    if (!splitter_.Finish()) {
      error_ = splitter_.Error();
      return false;
    }
    if (!writer_->Finish()) {
      error_ = writer_->Error();
      return false;
    }
    if (!output_->Commit()) {
      error_ = output_->Error();
      return false;
    }
    return true;
  }
  const std::string& Error() const { return error_; }

 private:
  bool Start(const WaveFormatEx& wave, int64_t dataBytes) {
    PcmFormat format;
    format.sampleRate = static_cast<int32_t>(wave.nSamplesPerSec);
    format.channels = wave.nChannels;
    format.bitsPerSample = wave.wBitsPerSample;
    const uint64_t blocks = dataBytes > 0 ? static_cast<uint64_t>(dataBytes) / static_cast<uint64_t>(format.BlockAlign()) : 0;
    const FlacMetadata metadata = ApeToFlacTags(tags_, format.sampleRate, blocks, notes_);
    writer_ = FlacWriter::Create(output_, format, blocks, metadata, notes_, &error_);
    return writer_ != nullptr;
  }

  OutputFile* output_;
  TagItems tags_;
  std::vector<std::string>* notes_;
  WavStreamSplitter splitter_;
  std::unique_ptr<FlacWriter> writer_;
  std::string error_;
};
}  // namespace

bool CanWriteFlac() { return true; }

JobResult DecodeToFlac(const char* input, const char* output, const DecodeOptions& options,
                       const ProgressFn& progress) {
  const bool track = IsCueAddress(input);
  const bool part = track || options.skip || options.until;
  OutputPolicy policy;
  policy.replaceExisting = options.force;
  std::string error;
  std::unique_ptr<OutputFile> file = OpenOutput(output, policy, &error);
  if (file == nullptr) return Error(error);
  std::vector<std::string> notes;
  TagItems tags = track ? TagItems{} : ReadFileTags(input);
  if (part) {
    const int at = FindTagItem(tags, "Cuesheet");
    if (at >= 0) {
      tags.erase(tags.begin() + at);
      notes.push_back("the Cuesheet item left out: it describes the whole file, not this part");
    }
  }
  FlacSink sink(file.get(), std::move(tags), &notes);
  JobResult result = track ? DecodeCueTrackToSink(input, output, &sink, options, progress)
                           : DecodeApeToSink(input, &sink, options, progress);
  if (result.status == kJobError && !sink.Error().empty()) result.message = sink.Error();
  if (result.status == kJobError) file->Discard();
  result.notes.insert(result.notes.begin(), notes.begin(), notes.end());
  return result;
}

}  // namespace ape
