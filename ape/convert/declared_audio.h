#pragma once
// What the header of an AIFF/AIFC or CAF file declares,
// read from its chunk headers alone. libsndfile reads these files, but it
// hides two things a converter must tell: it takes a sample rate below
// 1 Hz as 1 (and clamps large ones), and it counts the samples of a file
// cut short as the samples there are. So the rate as written, the channels
// and the length the header promises are read here, to refuse impossible
// values and to tell a cut file from a whole one; the samples themselves
// are libsndfile's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ape/convert/input_kind.h"

namespace ape {

struct DeclaredAudio {
  double sampleRate = 0;     // as written (a float in AIFF and CAF)
  int64_t channels = 0;
  int64_t frames = -1;       // the samples the header promises; -1 when it leaves that open
  int64_t dataOffset = -1;   // where the samples start; -1 when the header ends first
  int64_t bytesPerFrame = 0; // of the samples as stored
};

// Reads up to `bytes` at `offset`, returning how many arrived.
using ReadAtFunction = std::function<size_t(int64_t offset, void* data, size_t bytes)>;

// Walks the chunk headers of a file of `kind` (Aiff or Caf).
// False when the chunks that declare the format are not found (libsndfile
// then says what is wrong).
bool ReadDeclaredAudio(InputKind kind, const ReadAtFunction& readAt, DeclaredAudio* declared);

// Why such a header cannot be right, as a WAV header with the same values
// is refused: a sample rate that is not a number from 1 to 2147483647 Hz
// (fractions, as in old Macintosh rates, are allowed), or no channels. ""
// when none of that.
std::string ImpossibleDeclaredValue(InputKind kind, const DeclaredAudio& declared);

// For a file of `fileSize` bytes: "" when every declared sample is there,
// else "truncated: the file ends after N of its M samples".
std::string MissingDeclaredSamples(const DeclaredAudio& declared, int64_t fileSize);

}  // namespace ape
