#include "ape/convert/flac_decode.h"

#include <cstring>
#include <memory>
#include <string>

#include "ape/codec/ape_decode.h"
#include "ape/codec/console.h"
#include "ape/codec/cue_decode.h"
#include "ape/container/ape_tag.h"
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

// Turns the decoded WAV stream into FLAC.
class FlacSink final : public DecodeSink {
 public:
  // A part (a range, a CUE track) keeps the file's tag but its Cuesheet.
  FlacSink(OutputFile* output, bool part, std::vector<std::string>* notes)
      : output_(output), part_(part), notes_(notes) {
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
  void Opened(ApeTag* tag) override {
    if (tag == nullptr) return;
    tags_ = ItemsOfTag(*tag);
    const int at = FindTagItem(tags_, "Cuesheet");
    if (part_ && at >= 0) {
      tags_.erase(tags_.begin() + at);
      notes_->push_back("the Cuesheet item left out: it describes the whole file, not this part");
    }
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
  bool part_;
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
  FlacSink sink(file.get(), part, &notes);
  JobResult result = track ? DecodeCueTrackToSink(input, output, &sink, options, progress)
                           : DecodeApeToSink(input, &sink, options, progress);
  if (result.status == kJobError && !sink.Error().empty()) result.message = sink.Error();
  if (result.status == kJobError) file->Discard();
  result.notes.insert(result.notes.begin(), notes.begin(), notes.end());
  return result;
}

}  // namespace ape
