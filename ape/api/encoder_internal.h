#pragma once
// What the encoder library's older entry points need of the public encoder
// beyond the C functions: PCM in any byte count (an incomplete last block
// becomes trailing bytes), the announced audio in bytes, raw bytes after
// the WAV file's trailer, and the output's own failure text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ape/encoder.h"

namespace ape::api {

void SetAudioBytes(ape_encoder* encoder, int64_t bytes);
int WriteBytes(ape_encoder* encoder, const void* data, size_t bytes);
// Finishes (and frees) the encoder: `tail` follows the audio, its first
// `wavBytes` bytes being the WAV file's trailing bytes. *code gets the
// encoder's own result code.
int FinishWithTail(ape_encoder* encoder, const void* tail, size_t bytes, size_t wavBytes, int32_t* code);
// The encoder's own result code of its last failure (0 when none).
int32_t LastCode(const ape_encoder* encoder);

}  // namespace ape::api
