#pragma once
#include <cstdint>

#include "ape/container/error_code.h"

namespace ape {

// Results of the encoder beyond the library's shared ErrorCode values
// (which it also uses: InvalidParameter for a missing or negative argument,
// WriteFailed, InsufficientMemory).
namespace CompressError {
enum : int32_t {
  InvalidOutputFile = 1003,  // the output file cannot be created or replaced
  InputTooLarge = 1004,      // more audio than announced, or more frames than a seek table holds
  UnsupportedFormat = 1005,  // not PCM, or channels / bits / rate we cannot code
  UnsupportedLevel = 1006,   // compression level unknown, or not in this version
  UnsupportedVersion = 1007, // a file version this encoder does not write
  OutOfOrder = 1008,         // Start twice, AddData or Finish before Start, ...
  FrameFailed = 1010,        // a frame could not be coded
};
}  // namespace CompressError

// A one-line description of an encoder result, for messages.
const char* CompressErrorText(int32_t code);

}  // namespace ape
