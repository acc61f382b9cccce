/*
 * Maps the encoder's numeric results to fixed phrases for messages; they are string literals, so
 * the caller has nothing to free.
 */
#include "ape/encoder/compress_error.h"

namespace ape {

const char* CompressErrorText(int32_t code) {
  switch (code) {
    case ErrorCode::Success: return "success";
    case ErrorCode::InvalidParameter: return "invalid argument";
    case ErrorCode::WriteFailed: return "writing the output file failed";
    case ErrorCode::InsufficientMemory: return "out of memory";
    case CompressError::InvalidOutputFile: return "the output file cannot be created";
    case CompressError::InputTooLarge: return "the input is too large";
    case CompressError::UnsupportedFormat: return "unsupported audio format";
    case CompressError::UnsupportedLevel: return "unsupported compression level";
    case CompressError::UnsupportedVersion: return "unsupported file version";
    case CompressError::OutOfOrder: return "encoder calls out of order";
    case CompressError::FrameFailed: return "a frame could not be encoded";
    // A code not listed above ends here, so the result is never null and can be printed without a
    // check.
    default: return "encoding failed";
  }
}

}  // namespace ape
