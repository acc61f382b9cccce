#include "ape/convert/audio_encode.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ape/container/wave_format.h"
#include "ape/convert/pcm_source.h"
#include "ape/convert/tag_bytes.h"
#include "ape/encoder/compress_error.h"
#include "ape/output/output_file.h"

namespace ape {
namespace {
// Upper bound of a chunk, 256 KiB, before rounding down to whole blocks.
constexpr size_t kChunkBytes = size_t{1} << 18;

// Owns the encoder, so the many early returns need no cleanup. It keeps a reference to the table,
// which must outlive it.
class EncoderHandle {
 public:
  explicit EncoderHandle(const ApeCompressApi& api) : api_(api) {}
  ~EncoderHandle() {
    if (encoder != nullptr) api_.destroy(encoder);
  }
  EncoderHandle(const EncoderHandle&) = delete;
  EncoderHandle& operator=(const EncoderHandle&) = delete;
  void* encoder = nullptr;

 private:
  const ApeCompressApi& api_;
};

// The file name without its folders, for the FILE line of a Cuesheet.
std::string BaseName(const char* path) {
  const std::string p = path;
  const size_t slash = p.find_last_of("/\\");
  return slash == std::string::npos ? p : p.substr(slash + 1);
}
}  // namespace

// A replaced item keeps its place and new ones go to the end. Title=A, Artist=B with overrides
// Title= (empty) and Album=C gives Artist=B, Album=C. Removing a name that is absent does nothing.
TagItems MergeTagItems(TagItems base, const TagItems& overrides) {
  for (const TagItem& item : overrides) {
    const int at = FindTagItem(base, item.name);
    if (item.value.empty()) {
      if (at >= 0) base.erase(base.begin() + at);
    } else if (at >= 0) {
      base[static_cast<size_t>(at)] = item;
    } else {
      base.push_back(item);
    }
  }
  return base;
}

JobResult EncodeAudioFile(const char* input, const char* output, const ApeCompressApi& api,
                          const AudioEncodeOptions& options) {
  if (api.getInterfaceCompatibility == nullptr || api.create == nullptr || api.start == nullptr ||
      api.addData == nullptr || api.finish == nullptr || api.destroy == nullptr) {
    return JobError("the encoder library is incomplete");
  }
  // The header holds the seek table, so the frames wait in a nameless
  // scratch file and the whole file is written once they are all known:
  // standard output, a pipe or a device will do as well as a file.
  const std::string refused = CheckOutputTarget(output, OutputPolicy{options.force, false}, {input});
  if (!refused.empty()) return JobError(refused);
  SourceOptions sourceOptions;
  sourceOptions.sheetAudioName = BaseName(output);
  std::string error;
  std::unique_ptr<PcmSource> source = OpenPcmSource(input, sourceOptions, &error);
  if (source == nullptr) return JobError(error);
  const std::string inputName = input[0] == '-' && input[1] == '\0' ? "standard input" : input;
  // Items given on the command line must make a tag before any audio is
  // coded; the input's own are checked again once they are all known.
  std::vector<uint8_t> tagBytes;
  if (!BuildTagBytes(options.tags, &tagBytes, &error)) return JobError(error);

  const PcmFormat& format = source->Format();
  const int64_t align = format.BlockAlign();
  WaveFormatEx wave{};
  FillWaveFormatEx(&wave, format.sampleRate, format.bitsPerSample, format.channels);
  const int64_t total = source->TotalBlocks() >= 0 ? source->TotalBlocks() * align : -1;

  if (api.getInterfaceCompatibility(kCompressApiVersion, 0, nullptr) != 0) {
    return JobError("the encoder library does not write APE version " + std::to_string(kCompressApiVersion));
  }
  EncoderHandle handle(api);
  int errorCode = 0;
  handle.encoder = api.create(&errorCode);
  if (handle.encoder == nullptr) return JobError(std::string("cannot create the encoder: ") + CompressErrorText(errorCode));
  if (options.threads > 1 && api.setThreads != nullptr) api.setThreads(handle.encoder, options.threads);
  // The library replaces an existing file unless told otherwise; without
  // the extra entry point the check above stands alone.
  if (api.setReplaceExisting != nullptr) api.setReplaceExisting(handle.encoder, options.force ? 1 : 0);
  // The output's own words when it failed, else the encoder's.
  auto failure = [&](const char* what, int code) {
    const char* outputError = api.outputError != nullptr ? api.outputError(handle.encoder) : "";
    if (outputError != nullptr && *outputError != '\0') return JobError(outputError);
    if (code == CompressError::InvalidOutputFile) return JobError(std::string(output) + ": cannot write the output");
    return JobError(std::string(what) + CompressErrorText(code));
  };
  const std::vector<uint8_t>& header = source->WavHeader();
  // The entry point takes the PCM to come in 32 bits: more is "not known",
  // which the encoder takes as well (the seek table grows as frames come).
  const int announced = total >= 0 && total <= INT32_MAX ? static_cast<int>(total) : -1;
  int result = api.start(handle.encoder, output, &wave, announced, options.compressionLevel,
                         header.empty() ? nullptr : header.data(), header.empty() ? -1 : static_cast<int>(header.size()));
  if (result != 0) return failure("cannot start encoding: ", result);

  std::vector<uint8_t> chunk(kChunkBytes / static_cast<size_t>(align) * static_cast<size_t>(align));
  const int64_t chunkBlocks = static_cast<int64_t>(chunk.size()) / align;
  int64_t done = 0;
  for (;;) {
    const int64_t got = source->Read(chunk.data(), chunkBlocks);
    if (got < 0) return JobError(inputName + ": " + source->Error());
    if (got == 0) break;
    done += got * align;
    result = api.addData(handle.encoder, chunk.data(), static_cast<int>(got * align));
    if (result != 0) return failure("encoding failed: ", result);
    if (options.progress) options.progress(done, total);
  }
  std::vector<uint8_t> terminating = source->TrailingBytes();
  if (!source->Error().empty()) return JobError(inputName + ": " + source->Error());
  const auto wavTerminating = static_cast<int>(terminating.size());

  JobResult outcome;
  const TagItems items = MergeTagItems(source->Tags(), options.tags);
  outcome.notes = source->TagNotes();
  if (!BuildTagBytes(items, &tagBytes, &error)) return JobError(inputName + ": its tags cannot be stored: " + error);
  if (terminating.size() + tagBytes.size() > static_cast<size_t>(kMaxApeTrailingBytes)) {
    return JobError(inputName + ": too much data after the samples");
  }
  terminating.insert(terminating.end(), tagBytes.begin(), tagBytes.end());
  result = api.finish(handle.encoder, terminating.empty() ? nullptr : terminating.data(),
                      static_cast<int>(terminating.size()), wavTerminating);
  if (result != 0) return failure("encoding failed: ", result);
  outcome.audioBlocks = done / align;
  outcome.sampleRate = format.sampleRate;
  // A compressed input's ratio is, as flac gives it, against its audio as
  // a WAV file.
  if (!KeptByteForByte(source->Kind())) outcome.ratioBaseBytes = kCanonicalWavHeaderBytes + done;
  return outcome;
}

}  // namespace ape
