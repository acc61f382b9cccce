#pragma once
// The chunks before the samples of a WAV file in its three layouts: RIFF;
// RF64 (also named BW64), whose ds64 chunk holds the sizes past 4 GiB; and
// Wave64, whose chunks have GUIDs and 64-bit sizes. Walked from a byte
// stream, keeping every byte, so that the header can be stored and given
// back as it was.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ape {

enum class WavLayout { Riff, Rf64, Wave64 };

// "WAV", "RF64" or "Wave64", for messages.
const char* WavLayoutName(WavLayout layout);

struct WavHeaderWalk {
  WavLayout layout = WavLayout::Riff;
  // Every byte before the first sample: the file's header, the chunks
  // before the data (with their padding) and the data chunk's header.
  std::vector<uint8_t> header;
  // The first fmt chunk's body within `header`; formatBytes 0: none.
  size_t formatAt = 0;
  uint64_t formatBytes = 0;
  // The samples' bytes as the header gives them; -1 when a writer that did
  // not know the length left it open (a size of 0 or all ones), so that
  // they run to the end of the stream.
  int64_t dataBytes = -1;
  // The size of the whole file as the header gives it (from the RIFF,
  // ds64 or Wave64 riff size); -1 when it says none.
  int64_t fileBytes = -1;
};

// Fills up to n bytes and returns how many it gave, fewer only at the end.
using WavReadFn = std::function<size_t(void* data, size_t n)>;

// Reads a WAV stream of any layout up to its first sample, chunk by chunk,
// keeping every byte read, at most `maxHeaderBytes` of them. Returns "" or
// the reason it is no WAV header ("not a WAV file ...", "malformed RF64
// file: ...").
std::string WalkWavHeader(const WavReadFn& read, size_t maxHeaderBytes, WavHeaderWalk* out);

// The same over a header held whole (a stored one): it must end with the
// data chunk's header.
std::string WalkWavHeader(const uint8_t* bytes, size_t size, WavHeaderWalk* out);

// The Wave64 GUID of the riff chunk, which a Wave64 file starts with.
extern const uint8_t kWave64RiffGuid[16];

}  // namespace ape
