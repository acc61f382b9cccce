/*
 * Turns a WAV input into an APE file by driving a table of C entry points: the output name is
 * vetted, the WAV header parsed, the encoder started, fed PCM in chunks and finished with the
 * bytes that follow the samples. The input's stream position ties these steps together: the header
 * reader leaves it at the first sample, the PCM loop moves it past the last one, and the trailing
 * loop takes the rest. A failure returns a JobResult at once, and two scope objects then close the
 * input and destroy the encoder.
 */
#include "ape/codec/wav_encode.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ape/codec/console.h"
#include "ape/codec/wav_reader.h"
#include "ape/encoder/compress_error.h"
#include "ape/output/output_file.h"

namespace ape {
namespace {
constexpr size_t kChunkBytes = size_t{1} << 18;

JobResult Error(std::string message) {
  JobResult result;
  result.status = kJobError;
  result.message = std::move(message);
  return result;
}

// Size of a regular file behind the stream, or -1.
int64_t StreamSize(FILE* in) {
  struct stat st {};
  // Pipes and devices are turned down, because their st_size does not tell how much can be read
  // from them.
  if (::fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Destroys the encoder on every way out of the function, also after a failed start. It keeps a
// reference to the entry point table, which must outlive it.
class EncoderHandle {
 public:
  explicit EncoderHandle(const ApeCompressApi& api) : api_(api) {}
  ~EncoderHandle() {
    if (encoder_ != nullptr) api_.destroy(encoder_);
  }
  void* encoder_ = nullptr;

 private:
  const ApeCompressApi& api_;
};
}  // namespace

JobResult EncodeWavFile(const char* input, const char* output, const EncodeOptions& options,
                        const ApeCompressApi& api, const ProgressFn& progress) {
  // The optional entry points (setThreads, setReplaceExisting, outputError) are not required here;
  // each is tested for null where it is used.
  if (api.getInterfaceCompatibility == nullptr || api.create == nullptr || api.start == nullptr ||
      api.addData == nullptr || api.finish == nullptr || api.destroy == nullptr) {
    return Error("the encoder library is incomplete");
  }
  // An APE file is written header first once its frames are known: only a
  // regular file will do.
  const std::string refused = CheckOutputTarget(output, OutputPolicy{options.force, true}, {input});
  if (!refused.empty()) return Error(refused);
  const bool fromStdin = std::strcmp(input, "-") == 0;
  FILE* in = fromStdin ? stdin : OpenForReading(input);
  if (in == nullptr) return Error(std::string("cannot open ") + input + ": " + std::strerror(errno));
  if (fromStdin) SetBinaryMode(stdin);
  // Standard input belongs to the process, so only a stream opened above is closed.
  struct Closer {
    FILE* f;
    bool close;
    ~Closer() {
      if (close) std::fclose(f);
    }
  } closer{in, !fromStdin};
  const std::string inputName = fromStdin ? "standard input" : input;

  WavStream wav;
  const std::string wavError = ReadWavHeader(in, &wav);
  if (!wavError.empty()) return Error(inputName + ": " + wavError);

  // How much PCM there is: the data chunk's size, unless the stream ends
  // first; for standard input the length is unknown until its end.
  const int64_t fileSize = fromStdin ? -1 : StreamSize(in);
  int64_t pcmLimit = wav.dataBytes;  // -1: up to the end
  // A header may promise more than the file holds. With a 44-byte header, a data size of 1000000
  // and a file of 500044 bytes, the limit becomes 500000.
  if (pcmLimit >= 0 && fileSize >= 0) {
    pcmLimit = std::min<int64_t>(pcmLimit, fileSize - static_cast<int64_t>(wav.header.size()));
  }
  if (pcmLimit < 0 && fileSize >= 0) pcmLimit = fileSize - static_cast<int64_t>(wav.header.size());
  // A data size read from standard input still ends the PCM loop, but it cannot be checked against
  // a file size, so the encoder is told -1 instead.
  const bool lengthKnown = !fromStdin && pcmLimit >= 0;
  if (lengthKnown && pcmLimit > std::numeric_limits<int32_t>::max()) {
    return Error(inputName + ": too large (APE files hold less than 2 GiB of audio)");
  }

  if (api.getInterfaceCompatibility(kCompressApiVersion, 0, nullptr) != 0) {
    return Error("the encoder library does not write APE version " + std::to_string(kCompressApiVersion));
  }
  EncoderHandle handle(api);
  int errorCode = 0;
  handle.encoder_ = api.create(&errorCode);
  if (handle.encoder_ == nullptr) return Error(std::string("cannot create the encoder: ") + CompressErrorText(errorCode));
  if (options.threads > 1 && api.setThreads != nullptr) api.setThreads(handle.encoder_, options.threads);
  // The library replaces an existing file unless told otherwise; without
  // the extra entry point the check above stands alone.
  if (api.setReplaceExisting != nullptr) api.setReplaceExisting(handle.encoder_, options.force ? 1 : 0);
  // The output's own words when it failed, else the encoder's.
  auto failure = [&](const char* what, int code) {
    // The text is copied into the result before the handle destroys the encoder that supplied it.
    const char* outputError = api.outputError != nullptr ? api.outputError(handle.encoder_) : "";
    if (outputError != nullptr && *outputError != '\0') return Error(outputError);
    if (code == CompressError::InvalidOutputFile) return Error(std::string(output) + ": cannot write the output");
    return Error(std::string(what) + CompressErrorText(code));
  };
  int result = api.start(handle.encoder_, output, &wav.format, lengthKnown ? static_cast<int>(pcmLimit) : -1,
                         options.compressionLevel, wav.header.data(), static_cast<int>(wav.header.size()));
  if (result != 0) return failure("cannot start encoding: ", result);

  std::vector<uint8_t> chunk(kChunkBytes);
  int64_t done = 0;
  for (;;) {
    size_t want = chunk.size();
    // done stays at or below pcmLimit, so the difference is not negative. A limit of 300000 gives
    // reads of 262144 and 37856 bytes, then 0, which ends the loop with the stream just behind the
    // samples.
    if (pcmLimit >= 0) want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), pcmLimit - done));
    if (want == 0) break;
    const size_t got = std::fread(chunk.data(), 1, want, in);
    if (got > 0) {
      result = api.addData(handle.encoder_, chunk.data(), static_cast<int>(got));
      if (result != 0) return failure("encoding failed: ", result);
      done += static_cast<int64_t>(got);
      if (progress) progress(done, lengthKnown ? pcmLimit : -1);
    }
    // A short read means the end or an error; ferror tells them apart after the loop.
    if (got < want) break;
  }
  // Without this check a failed read would pass for the end of the input, and a shortened file
  // would be finished as if complete.
  if (std::ferror(in)) return Error("cannot read " + inputName + ": " + std::strerror(errno));

  // Whatever follows the samples (a pad byte, later chunks) is kept as the
  // WAV file's trailing bytes.
  std::vector<uint8_t> trailing;
  for (;;) {
    const size_t at = trailing.size();
    // Grown by a whole chunk for the read, then cut back to what arrived, so the vector holds only
    // bytes from the input.
    trailing.resize(at + kChunkBytes);
    const size_t got = std::fread(trailing.data() + at, 1, kChunkBytes, in);
    trailing.resize(at + got);
    if (got < kChunkBytes) break;
    if (trailing.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      return Error(inputName + ": too large");
    }
  }
  if (std::ferror(in)) return Error("cannot read " + inputName + ": " + std::strerror(errno));
  result = api.finish(handle.encoder_, trailing.empty() ? nullptr : trailing.data(),
                      static_cast<int>(trailing.size()), static_cast<int>(trailing.size()));
  if (result != 0) return failure("encoding failed: ", result);
  JobResult encoded;
  // Whole blocks only: 1000000 bytes of 16-bit stereo at 4 bytes a block give 250000.
  if (wav.format.nBlockAlign > 0) encoded.audioBlocks = done / wav.format.nBlockAlign;
  encoded.sampleRate = static_cast<int32_t>(wav.format.nSamplesPerSec);
  return encoded;
}

}  // namespace ape
