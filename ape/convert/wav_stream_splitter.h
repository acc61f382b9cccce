#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ape/container/wave_format.h"

namespace ape {

// Takes the bytes of a WAV file as they come (from a decode) and hands on
// its format, then its samples; what follows the data chunk is dropped.
class WavStreamSplitter {
 public:
  // Once the header is read: the format and the data chunk's size (-1: up
  // to the end). False stops the stream.
  std::function<bool(const WaveFormatEx& format, int64_t dataBytes)> onFormat;
  // Samples in order, in runs of any length. False stops the stream.
  std::function<bool(const uint8_t* data, size_t bytes)> onSamples;

  // False when the header cannot be read (Error() says why) or a callback
  // stopped the stream.
  bool Write(const void* data, size_t bytes);
  // False when the stream ended before its header did.
  bool Finish();
  const std::string& Error() const { return error_; }

 private:
  bool Samples(const uint8_t* data, size_t bytes);

  bool parsed_ = false;
  std::vector<uint8_t> head_;
  int64_t remaining_ = -1;
  std::string error_;
};

}  // namespace ape
