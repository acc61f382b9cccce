// The encoder's C functions, over the compressor: a file by name (through
// the output layer: it appears only complete) or the caller's sink.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ape/api/encoder_internal.h"
#include "ape/api/path_source.h"
#include "ape/api/status.h"
#include "ape/container/ape_tag.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/memory_file_io.h"
#include "ape/container/text_convert.h"
#include "ape/container/wave_format.h"
#include "ape/encoder.h"
#include "ape/encoder/compress_error.h"
#include "ape/encoder/compressor.h"
#include "ape/output/output_file.h"

namespace {

// An output of the output layer's kind over the caller's write callbacks.
class CallbackOutput final : public ape::OutputFile {
 public:
  // Encodes PCM into an APE file on disk or through a caller's write callback. Opening checks the
  // request and stores it in an ape_encoder; the compressor starts only in Begin, run by the first
  // write or by the finish, so threads and the WAV header must be set before then. Writes feed the
  // compressor, while the trailer and tag items wait for ape_encoder_finish, which joins them into
  // one tail. A failure while encoding sets failed, after which further writes and settings are
  // refused. Both finish functions and the abort free the encoder.
  CallbackOutput(const ape_write_io& io, void* user) : io_(io), user_(user) {}
  bool Write(const void* data, size_t bytes) override {
    if (bytes == 0) return true;
    if (io_.write(user_, data, bytes) != 0) {
      error_ = "cannot write the output";
      return false;
    }
    return true;
  }
  // The sink takes bytes in order only, so there is no going back to patch or reread; CanSeek
  // tells that in advance.
  bool WriteAt(uint64_t, const void*, size_t) override { return false; }
  bool ReadAt(uint64_t, void*, size_t) override { return false; }
  bool CanSeek() const override { return false; }
  // What was written has already reached the caller, so there is nothing to publish here and
  // nothing for Discard to take back.
  bool Commit() override { return true; }
  void Discard() override {}
  const std::string& Error() const override { return error_; }
  const std::string& ResolvedPath() const override { return none_; }

 private:
  ape_write_io io_;
  void* user_;
  std::string error_;
  std::string none_;
};

// Folds the compressor's codes into the fewer public ones; Failure keeps the exact code in
// lastCode. A code that has no case here becomes APE_ERROR_GENERIC.
int StatusForCompress(int32_t code) {
  switch (code) {
    case ape::ErrorCode::Success: return APE_OK;
    case ape::ErrorCode::InvalidParameter: return APE_ERROR_INVALID_ARGUMENT;
    case ape::ErrorCode::InsufficientMemory: return APE_ERROR_NO_MEMORY;
    case ape::ErrorCode::WriteFailed:
    case ape::CompressError::InvalidOutputFile: return APE_ERROR_WRITE;
    case ape::CompressError::InputTooLarge: return APE_ERROR_OUT_OF_RANGE;
    case ape::CompressError::UnsupportedFormat:
    case ape::CompressError::UnsupportedLevel:
    case ape::CompressError::UnsupportedVersion: return APE_ERROR_UNSUPPORTED;
    case ape::CompressError::OutOfOrder: return APE_ERROR_STATE;
    default: return APE_ERROR_GENERIC;
  }
}
}  // namespace

struct ape_encoder {
  std::string name;  // in messages
  std::string path;  // UTF-8; empty for a sink
  // Set for a sink encoder only, and empty again once Begin has moved it into the compressor;
  // started keeps Begin from taking the path branch afterwards.
  std::unique_ptr<CallbackOutput> sink;
  ape_encoder_format format{};
  unsigned flags = 0;
  unsigned threads = 1;
  bool started = false;
  bool failed = false;
  // The compressor's own code for the last failure; 0 when the failure lay outside it.
  int32_t lastCode = 0;
  int64_t audioBytes = -1;  // announced in bytes (else from total_blocks)
  std::vector<uint8_t> header;
  // Tells an empty header, passed on with size 0, from none at all, passed on as -1.
  bool haveHeader = false;
  std::vector<uint8_t> trailer;
  // Declared before tag, which is built on its address and must be destroyed first.
  ape::MemoryFileIo noFile;
  ape::ApeTag tag{&noFile};
  ape::Compressor compressor;

  // Marks the encoder as failed, keeps the code and sets the detail text. The output's own
  // message, where there is one, takes the place of the text made from name, what and the code.
  int Failure(int32_t code, const char* what) {
    failed = true;
    lastCode = code;
    const std::string& output = compressor.OutputError();
    ape::api::SetDetail(!output.empty() ? output : name + ": " + what + ape::CompressErrorText(code));
    return StatusForCompress(code);
  }

  // Starts the compressor once; later calls return at once. started is set before the attempt, so
  // a failed start is not tried again, and failed is what keeps later calls out.
  int Begin() {
    if (started) return APE_OK;
    started = true;
    ape::WaveFormatEx wave{};
    ape::FillWaveFormatEx(&wave, static_cast<int32_t>(format.sample_rate), static_cast<int32_t>(format.bits_per_sample),
                          static_cast<int32_t>(format.channels));
    ape::EncoderOptions options;
    options.compressionLevel = static_cast<int32_t>(format.compression_level);
    compressor.SetThreads(static_cast<int32_t>(threads));
    compressor.SetReplaceExisting((flags & APE_ENCODE_REPLACE) != 0);
    // An announced byte count wins over total_blocks; -1 stands for a length not given. For 16-bit
    // stereo, 1000 blocks give 4000 bytes.
    const int64_t bytes = audioBytes >= 0                ? audioBytes
                          : format.total_blocks > 0 ? static_cast<int64_t>(format.total_blocks * (wave.nBlockAlign))
                                                    : -1;
    const void* data = haveHeader ? header.data() : nullptr;
    const auto size = haveHeader ? static_cast<int32_t>(header.size()) : -1;
    int32_t code = 0;
    if (sink != nullptr) {
      code = compressor.Start(std::move(sink), name.c_str(), &wave, bytes, options, data, size);
    } else {
      std::string native;
      if (!ape::api::PlatformNarrowName(path.c_str(), &native)) {
        failed = true;
        ape::api::SetDetail(name + ": cannot write: the name does not fit the system code page");
        return APE_ERROR_OPEN;
      }
      code = compressor.Start(native.c_str(), &wave, bytes, options, data, size);
    }
    return code == 0 ? APE_OK : Failure(code, "cannot start encoding: ");
  }
};

namespace {
// Shared by both open functions: refuses unknown flags, layouts and levels before allocating. The
// caller owns the raw pointer it gets, with the name and the path or sink still to be filled in.
ape_encoder* NewEncoder(const ape_encoder_format* format, unsigned flags, int* error) {
  if (format == nullptr || (flags & ~unsigned{APE_ENCODE_REPLACE}) != 0) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, format == nullptr ? "no format given" : "unknown flags");
    return nullptr;
  }
  const bool layout = (format->channels == 1 || format->channels == 2) &&
                      (format->bits_per_sample == 8 || format->bits_per_sample == 16 || format->bits_per_sample == 24) &&
                      format->sample_rate > 0 && format->sample_rate <= INT32_MAX;
  const unsigned level = format->compression_level;
  // 2500 lies inside the range but fails the remainder test, 2500 % 1000 being 500.
  if (!layout || level < 1000 || level > 5000 || level % 1000 != 0) {
    ape::api::Fail(error, APE_ERROR_UNSUPPORTED,
                   !layout ? "APE files hold 1 or 2 channels of 8, 16 or 24 bits"
                           : "compression level " + std::to_string(level) + " is not one of 1000, 2000, 3000, 4000, 5000");
    return nullptr;
  }
  auto* encoder = new (std::nothrow) ape_encoder;
  if (encoder == nullptr) {
    ape::api::Fail(error, APE_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
  encoder->format = *format;
  encoder->flags = flags;
  return encoder;
}

// beforeWrite is for settings that Begin consumes, which come too late once it has run.
bool Writable(const ape_encoder* encoder, bool beforeWrite) {
  return encoder != nullptr && !encoder->failed && !(beforeWrite && encoder->started);
}

// A copy of the caller's WAV header or trailer, kept until the encoder
// needs it.
int KeepWavBytes(std::vector<uint8_t>* to, const void* bytes, size_t size) {
  // Half of INT32_MAX, so that a trailer leaves as much again for the tag in a tail whose size is
  // passed as int32_t.
  if (size > static_cast<size_t>(INT32_MAX / 2)) return APE_ERROR_OUT_OF_RANGE;
  try {
    const auto* from = static_cast<const uint8_t*>(bytes);
    to->assign(from, from + size);
    return APE_OK;
  } catch (const std::bad_alloc&) {
    return APE_ERROR_NO_MEMORY;
  }
}
}  // namespace

namespace ape::api {

// Takes effect only before the first write, since Begin reads the count once; a negative count
// leaves the length to total_blocks.
void SetAudioBytes(ape_encoder* encoder, int64_t bytes) {
  if (encoder != nullptr) encoder->audioBytes = bytes;
}

// Takes a byte count rather than blocks, at most INT32_MAX a call because AddData counts in 32
// bits. No exception is caught here, so a bad_alloc reaches the caller.
int WriteBytes(ape_encoder* encoder, const void* data, size_t bytes) {
  if (encoder == nullptr || (data == nullptr && bytes > 0) || bytes > static_cast<size_t>(INT32_MAX)) {
    return APE_ERROR_INVALID_ARGUMENT;
  }
  if (!Writable(encoder, false)) return APE_ERROR_STATE;
  const int started = encoder->Begin();
  if (started != APE_OK) return started;
  const int32_t code = encoder->compressor.AddData(static_cast<const uint8_t*>(data), static_cast<int32_t>(bytes));
  return code == 0 ? APE_OK : encoder->Failure(code, "encoding failed: ");
}

// Finishes with a tail the caller has already put together, of which the first wavBytes are the
// WAV trailer. Trailer and tag items stored in the encoder are not used here. *code receives the
// compressor's code beside the returned status.
int FinishWithTail(ape_encoder* encoder, const void* tail, size_t bytes, size_t wavBytes, int32_t* code) {
  *code = 0;
  if (encoder == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  // From here on each return frees the encoder, so the caller must not use it again, even after an
  // error.
  std::unique_ptr<ape_encoder> owned(encoder);
  if (encoder->failed) {
    *code = encoder->lastCode;
    return APE_ERROR_STATE;
  }
  const int started = encoder->Begin();
  // A name that does not fit the system code page fails without a compressor code, leaving *code
  // at 0 beside APE_ERROR_OPEN.
  if (started != APE_OK) {
    *code = encoder->lastCode;
    return started;
  }
  *code = encoder->compressor.Finish(static_cast<const uint8_t*>(tail), static_cast<int32_t>(bytes),
                                     static_cast<int32_t>(wavBytes));
  return *code == 0 ? APE_OK : encoder->Failure(*code, "encoding failed: ");
}

int32_t LastCode(const ape_encoder* encoder) { return encoder == nullptr ? 0 : encoder->lastCode; }

}  // namespace ape::api

extern "C" {

ape_encoder* ape_encoder_open_file(const char* path, const ape_encoder_format* format, unsigned flags, int* error) {
  ape::api::ClearDetail();
  if (path == nullptr) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, "no file name given");
    return nullptr;
  }
  try {
    // Refused targets are refused now, before any audio is taken.
    std::string native;
    if (!ape::api::PlatformNarrowName(path, &native)) {
      ape::api::Fail(error, APE_ERROR_OPEN, std::string(path) + ": cannot write: the name does not fit the system code page");
      return nullptr;
    }
    const std::string refused =
        ape::CheckOutputTarget(native, ape::OutputPolicy{(flags & APE_ENCODE_REPLACE) != 0, false});
    if (!refused.empty()) {
      // The message's wording picks the status, so the words "already exists" in
      // CheckOutputTarget's text matter here.
      const bool exists = refused.find("already exists") != std::string::npos;
      ape::api::Fail(error, exists ? APE_ERROR_EXISTS : APE_ERROR_OPEN, refused);
      return nullptr;
    }
    ape_encoder* encoder = NewEncoder(format, flags, error);
    if (encoder == nullptr) return nullptr;
    encoder->name = path;
    encoder->path = path;
    if (error != nullptr) *error = APE_OK;
    return encoder;
  } catch (const std::bad_alloc&) {
    ape::api::Fail(error, APE_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
}

ape_encoder* ape_encoder_open_io(const ape_write_io* io, void* user, const ape_encoder_format* format, unsigned flags,
                                 int* error) {
  ape::api::ClearDetail();
  if (io == nullptr || io->write == nullptr) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, "the sink has no write callback");
    return nullptr;
  }
  try {
    // A sink has no earlier file to replace, so the flag is dropped instead of being handed on.
    ape_encoder* encoder = NewEncoder(format, flags & ~unsigned{APE_ENCODE_REPLACE}, error);
    if (encoder == nullptr) return nullptr;
    encoder->name = "the output";
    encoder->sink = std::make_unique<CallbackOutput>(*io, user);
    if (error != nullptr) *error = APE_OK;
    return encoder;
  } catch (const std::bad_alloc&) {
    ape::api::Fail(error, APE_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
}

int ape_encoder_set_threads(ape_encoder* encoder, unsigned threads) {
  if (encoder == nullptr || threads == 0) return APE_ERROR_INVALID_ARGUMENT;
  if (!Writable(encoder, true)) return APE_ERROR_STATE;
  encoder->threads = threads;
  return APE_OK;
}

int ape_encoder_set_wav_header(ape_encoder* encoder, const void* header, size_t size) {
  if (encoder == nullptr || (header == nullptr && size > 0)) return APE_ERROR_INVALID_ARGUMENT;
  if (!Writable(encoder, true)) return APE_ERROR_STATE;
  const int kept = KeepWavBytes(&encoder->header, header, size);
  if (kept == APE_OK) encoder->haveHeader = true;
  return kept;
}

int ape_encoder_write(ape_encoder* encoder, const void* pcm, size_t blocks) {
  if (encoder == nullptr || (pcm == nullptr && blocks > 0)) return APE_ERROR_INVALID_ARGUMENT;
  if (!Writable(encoder, false)) return APE_ERROR_STATE;
  ape::api::ClearDetail();
  try {
    // Runs for 0 blocks too, and from then on the threads and the header are fixed.
    const int started = encoder->Begin();
    if (started != APE_OK) return started;
    const size_t align = encoder->format.channels * (encoder->format.bits_per_sample / 8);
    const auto* bytes = static_cast<const uint8_t*>(pcm);
    // The compressor takes 32-bit counts.
    const size_t most = static_cast<size_t>(INT32_MAX) / align * align;
    // Pieces are whole blocks, so none is split between two calls: at 6 bytes a block, most is
    // 2147483646, not 2147483647.
    for (size_t left = blocks * align; left > 0;) {
      const size_t n = left < most ? left : most;
      const int32_t code = encoder->compressor.AddData(bytes, static_cast<int32_t>(n));
      if (code != 0) return encoder->Failure(code, "encoding failed: ");
      bytes += n;
      left -= n;
    }
    return APE_OK;
  } catch (const std::bad_alloc&) {
    // Part of the data may already be with the compressor, so going on could repeat or lose audio.
    encoder->failed = true;
    return APE_ERROR_NO_MEMORY;
  }
}

int ape_encoder_set_wav_trailer(ape_encoder* encoder, const void* trailer, size_t size) {
  if (encoder == nullptr || (trailer == nullptr && size > 0)) return APE_ERROR_INVALID_ARGUMENT;
  if (!Writable(encoder, false)) return APE_ERROR_STATE;
  return KeepWavBytes(&encoder->trailer, trailer, size);
}

// The item waits in the tag until ape_encoder_finish, so it can be set, replaced or removed even
// after audio has been written.
int ape_encoder_set_tag_item(ape_encoder* encoder, const char* name, const void* value, size_t value_size,
                             unsigned flags) {
  if (encoder == nullptr || name == nullptr || (value == nullptr && value_size > 0) ||
      (flags & ~unsigned{APE_ITEM_BINARY | APE_ITEM_READ_ONLY}) != 0) {
    return APE_ERROR_INVALID_ARGUMENT;
  }
  if (!Writable(encoder, false)) return APE_ERROR_STATE;
  if (const char* problem = ape::TagItemNameProblem(name); problem != nullptr) {
    ape::api::SetDetail(std::string("'") + name + "' cannot name a tag item: " + problem);
    return APE_ERROR_INVALID_ARGUMENT;
  }
  if (value_size > static_cast<size_t>(ape::kMaxTagFieldAreaBytes)) return APE_ERROR_OUT_OF_RANGE;
  int32_t itemFlags = (flags & APE_ITEM_BINARY) != 0 ? ape::TagItemType::Binary : ape::TagItemType::Text;
  if ((flags & APE_ITEM_READ_ONLY) != 0) itemFlags |= ape::ApeTagField::ReadOnly;
  try {
    const std::unique_ptr<ape::WideChar[]> wide = ape::Utf8ToWide(name);
    // A later item of the same name replaces the earlier.
    const int32_t index = encoder->tag.FindField(wide.get());
    // The old item goes before the new value is looked at, so an empty value just removes it.
    if (index >= 0) encoder->tag.RemoveField(index);
    if (value_size == 0) return APE_OK;
    if (encoder->tag.StoreField(wide.get(), value, static_cast<int32_t>(value_size), itemFlags) != 0) {
      ape::api::SetDetail("a tag holds at most " + std::to_string(ape::ApeTag::kMaxFields) + " items");
      return APE_ERROR_TAG;
    }
    return APE_OK;
  } catch (const std::bad_alloc&) {
    return APE_ERROR_NO_MEMORY;
  }
}

int ape_encoder_finish(ape_encoder* encoder) {
  if (encoder == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  // The encoder is freed on every path from here, success or not, and the caller's pointer is dead
  // afterwards.
  std::unique_ptr<ape_encoder> owned(encoder);
  ape::api::ClearDetail();
  if (encoder->failed) return APE_ERROR_STATE;
  try {
    // With nothing written yet, this starts the output, so an encoder without audio still goes
    // through the compressor.
    const int started = encoder->Begin();
    if (started != APE_OK) return started;
    std::vector<uint8_t> tail = encoder->trailer;
    std::vector<uint8_t> tagBytes;
    std::string why;
    // A tag that cannot be built ends the encoding before Finish is called.
    if (!ape::BuildApeTag(encoder->tag, &tagBytes, &why)) {
      ape::api::SetDetail(encoder->name + ": the tag cannot be stored: " + why);
      return APE_ERROR_TAG;
    }
    tail.insert(tail.end(), tagBytes.begin(), tagBytes.end());
    // The last argument splits the tail, in which the trailer comes first: a trailer of 36 bytes
    // and a tag of 200 give a size of 236 with 36 as WAV bytes.
    const int32_t code = encoder->compressor.Finish(tail.empty() ? nullptr : tail.data(), static_cast<int32_t>(tail.size()),
                                                    static_cast<int32_t>(encoder->trailer.size()));
    return code == 0 ? APE_OK : encoder->Failure(code, "encoding failed: ");
  } catch (const std::bad_alloc&) {
    return APE_ERROR_NO_MEMORY;
  }
}

// Frees the encoder without calling Finish; null is allowed, as delete does nothing with it.
void ape_encoder_abort(ape_encoder* encoder) { delete encoder; }

}  // extern "C"
