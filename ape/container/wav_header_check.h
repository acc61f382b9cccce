#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ape/container/ape_file_info.h"

namespace ape {

// One way the stored WAV header disagrees with the APE header.
struct WavHeaderMismatch {
  std::string field;      // "sample rate", "channels", ... or "layout"
  int64_t stored = 0;     // the stored header's value
  int64_t expected = 0;   // what the APE header says
  std::string text;       // the whole finding in words, for messages
};

// Compares the WAV header stored in the file with the APE header: a RIFF
// WAVE, RF64 or Wave64 header whose fmt chunk holds the file's channels,
// sample rate, bits per sample and block align, and whose data chunk holds
// the file's PCM bytes. A data size left open by a writer that did not know
// it (0 or all ones) agrees, and so does one that counts an incomplete last
// block kept in the terminating data, or one of a WAV file that was cut
// short before it was encoded (its file size counts the declared data as
// well). A file without a stored header (one is made) has nothing to
// compare: the result is empty.
std::vector<WavHeaderMismatch> CheckStoredWavHeader(const ApeFileInfo& info);

}  // namespace ape
