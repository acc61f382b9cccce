// The decoder's C functions, over FileDecoder.
#include <cstring>
#include <new>

#include "ape/api/file_decoder.h"
#include "ape/api/status.h"
#include "ape/container/ape_names.h"
#include "ape/container/wave_format.h"
#include "ape/decoder.h"
#include "ape/error.h"

// Exposes FileDecoder to C through an opaque handle that owns it. An open function checks the
// flags, creates the decoder and has Wrap put it into a handle; the functions that take a handle
// check it for null and forward to the decoder. Several of them run inside Guard, so that a C++
// exception ends as a return value and a detail text. ape_wav_header_for stands apart: it needs no
// handle and builds a header from the numbers given.
struct ape_decoder {
  std::unique_ptr<ape::api::FileDecoder> decoder;
};

namespace {
constexpr unsigned kOpenFlags = APE_OPEN_STRICT | APE_OPEN_NO_TAGS;

// A null decoder passes through with *error as the open call left it. Otherwise the handle takes
// ownership; if there is no memory for it, the decoder is freed when the unique_ptr goes out of
// scope.
ape_decoder* Wrap(std::unique_ptr<ape::api::FileDecoder> decoder, int* error) {
  if (decoder == nullptr) return nullptr;
  auto* handle = new (std::nothrow) ape_decoder;
  if (handle == nullptr) {
    ape::api::Fail(error, APE_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
  handle->decoder = std::move(decoder);
  if (error != nullptr) *error = APE_OK;
  return handle;
}

// Runs body and returns its result; when it throws, the detail text is set and failure is returned
// instead, since a C caller cannot handle an exception.
template <class F>
auto Guard(F&& body, decltype(body()) failure) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ape::api::SetDetail("out of memory");
    return failure;
  } catch (...) {
    ape::api::SetDetail("internal failure");
    return failure;
  }
}
}  // namespace

extern "C" {

ape_decoder* ape_decoder_open_file(const char* path, unsigned flags, int* error) {
  ape::api::ClearDetail();
  // Checked before the source is touched, so an unknown bit opens nothing.
  if ((flags & ~kOpenFlags) != 0) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, "unknown flags");
    return nullptr;
  }
  return Guard([&]() -> ape_decoder* { return Wrap(ape::api::FileDecoder::OpenPath(path, flags, error), error); },
               nullptr);
}

ape_decoder* ape_decoder_open_io(const ape_io* io, void* user, unsigned flags, int* error) {
  ape::api::ClearDetail();
  if (io == nullptr || (flags & ~kOpenFlags) != 0) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, io == nullptr ? "no source given" : "unknown flags");
    return nullptr;
  }
  return Guard([&]() -> ape_decoder* { return Wrap(ape::api::FileDecoder::OpenIo(*io, user, flags, error), error); },
               nullptr);
}

void ape_decoder_close(ape_decoder* decoder) { delete decoder; }

const char* ape_compression_level_name(unsigned level) {
  // The bound comes before the cast, which would make 4294967295 into -1.
  return level > 5000 ? nullptr : ape::CompressionLevelName(static_cast<int32_t>(level));
}

int ape_decoder_get_info(const ape_decoder* decoder, ape_stream_info* info) {
  if (decoder == nullptr || info == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  *info = decoder->decoder->Info();
  return APE_OK;
}

int ape_decoder_set_threads(ape_decoder* decoder, unsigned threads) {
  if (decoder == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  return decoder->decoder->SetThreads(threads);
}

int64_t ape_decoder_read(ape_decoder* decoder, void* pcm, size_t blocks) {
  if (decoder == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  return Guard([&]() -> int64_t { return decoder->decoder->Read(pcm, blocks); }, int64_t{APE_ERROR_NO_MEMORY});
}

int ape_decoder_seek(ape_decoder* decoder, uint64_t block) {
  if (decoder == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  return Guard([&]() -> int { return decoder->decoder->Seek(block); }, int{APE_ERROR_NO_MEMORY});
}

// A missing handle answers 0, the same as a decoder standing at block 0.
uint64_t ape_decoder_tell(const ape_decoder* decoder) { return decoder == nullptr ? 0 : decoder->decoder->Tell(); }

uint64_t ape_decoder_failed_frames(const ape_decoder* decoder) {
  return decoder == nullptr ? 0 : decoder->decoder->FailedFrameCount();
}

int ape_decoder_next_failure(ape_decoder* decoder, ape_frame_failure* failure) {
  // Returns 0 for a missing argument too, so a caller's loop over failures simply ends.
  if (decoder == nullptr || failure == nullptr) return 0;
  return decoder->decoder->NextFailure(failure) ? 1 : 0;
}

void ape_decoder_set_failure_callback(ape_decoder* decoder, ape_failure_callback callback, void* user) {
  if (decoder != nullptr) decoder->decoder->SetFailureCallback(callback, user);
}

int ape_decoder_get_file_state(const ape_decoder* decoder, ape_file_state* state) {
  if (decoder == nullptr || state == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  // A stream learns its end when asked after its last block: the decoder
  // reads it then, which does not change what it delivers.
  return Guard([&]() -> int { return const_cast<ape::api::FileDecoder&>(*decoder->decoder).GetFileState(state); },
               int{APE_ERROR_NO_MEMORY});
}

// Can be walked by index from 0 until it returns 0. field and text point into the decoder's list
// and are not the caller's to free.
int ape_decoder_header_mismatch(const ape_decoder* decoder, size_t index, ape_header_mismatch* mismatch) {
  if (decoder == nullptr || mismatch == nullptr) return 0;
  const auto& all = decoder->decoder->HeaderMismatches();
  if (index >= all.size()) return 0;
  mismatch->field = all[index].field.c_str();
  mismatch->stored = all[index].stored;
  mismatch->expected = all[index].expected;
  mismatch->text = all[index].text.c_str();
  return 1;
}

int64_t ape_decoder_wav_header(const ape_decoder* decoder, void* buffer, size_t size) {
  if (decoder == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  return decoder->decoder->WavHeader(buffer, size);
}

int64_t ape_decoder_wav_trailer(const ape_decoder* decoder, void* buffer, size_t size) {
  if (decoder == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  return Guard([&]() -> int64_t { return const_cast<ape::api::FileDecoder&>(*decoder->decoder).WavTrailer(buffer, size); },
               int64_t{APE_ERROR_NO_MEMORY});
}

// Builds a WAV header for PCM of the given layout. The return is the size the header needs,
// whether or not it was copied, so a caller can pass a null buffer first and allocate to fit.
int64_t ape_wav_header_for(const ape_stream_info* info, uint64_t blocks, uint32_t trailer_bytes, void* buffer,
                           size_t size) {
  if (info == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  ape::WaveFormatEx format;
  ape::FillWaveFormatEx(&format, static_cast<int32_t>(info->sample_rate), static_cast<int32_t>(info->bits_per_sample),
                        static_cast<int32_t>(info->channels));
  // Past what a RIFF file holds, an RF64 header.
  if (info->block_align != 0 && blocks > static_cast<uint64_t>(ape::kUnknownStreamSize) / info->block_align) {
    return APE_ERROR_OUT_OF_RANGE;
  }
  // Cannot overflow, because the check above divided the limit instead of multiplying: with a
  // block_align of 4, blocks may reach a quarter of kUnknownStreamSize. A block_align of 0 skips
  // that check and gives 0 bytes.
  const auto bytes = static_cast<int64_t>(blocks * info->block_align);
  uint8_t header[ape::kRf64WavHeaderBytes];
  const int32_t headerBytes = ape::StandInWavHeaderBytes(bytes, trailer_bytes);
  ape::FillStandInWavHeader(header, bytes, &format, trailer_bytes);
  // A buffer that is too small receives nothing rather than a cut header.
  if (buffer != nullptr && size >= static_cast<size_t>(headerBytes)) std::memcpy(buffer, header, static_cast<size_t>(headerBytes));
  return headerBytes;
}

const ape_tag* ape_decoder_tag(const ape_decoder* decoder) {
  return decoder == nullptr ? nullptr : decoder->decoder->Tag();
}

}  // extern "C"
