#pragma once
// Integrated loudness (EBU R128: K-weighting, 400 ms blocks every 100 ms,
// the -70 LUFS absolute and -10 LU relative gates) and the peak of PCM,
// for one stream or several measured together as an album.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ape {

// The PCM a meter takes: interleaved little-endian samples as WAV files
// hold them (8-bit unsigned, 16-, 24- and 32-bit signed).
struct PcmLayout {
  int32_t channels = 2;
  int32_t sampleRate = 44100;
  int32_t bitsPerSample = 16;
  int32_t BlockAlign() const { return channels * ((bitsPerSample + 7) / 8); }
};

enum class PeakKind {
  Sample,  // the largest sample magnitude
  True,    // the largest magnitude between samples too (4x oversampled)
};

struct Loudness {
  enum class State {
    Measured,
    TooShort,  // less than one 400 ms block
    Silent,    // no block above the absolute gate
  };
  State state = State::TooShort;
  double lufs = 0;      // integrated loudness when Measured
  double peak = 0;      // a fraction of full scale (1.0: the largest sample)
  int64_t blocks = 0;   // PCM blocks measured
  int32_t sampleRate = 0;
};

class LoudnessMeter {
 public:
  // Whether this build measures loudness at all.
  static bool Available();
  // nullptr with the reason in *error for PCM the meter cannot take (no
  // channels, more than 8, a rate outside 8 kHz - 384 kHz, samples other
  // than 8, 16, 24 or 32 bits) or when the build cannot measure.
  static std::unique_ptr<LoudnessMeter> Create(const PcmLayout& layout, PeakKind peak, std::string* error);
  virtual ~LoudnessMeter() = default;

  // Adds `blocks` blocks of PCM. False when memory ran out.
  virtual bool Add(const uint8_t* pcm, size_t blocks) = 0;
  virtual Loudness Result() = 0;
};

// The loudness of several streams taken as one programme: the blocks of
// all of them gated together, the largest peak. Streams of different
// sample rates are measured each at its own rate. Meters made by Create.
Loudness AlbumLoudness(const std::vector<LoudnessMeter*>& meters);

// What a build without a loudness meter says when one is asked for.
inline constexpr const char* kNoLoudnessMeterText =
    "loudness cannot be measured by this build of apetool (built without libebur128)";

// The shortest stream that can be measured at `sampleRate`: one 400 ms
// block, four steps of 100 ms each rounded to whole PCM blocks.
inline int64_t MinimumMeasuredBlocks(int32_t sampleRate) { return 4 * ((int64_t{sampleRate} + 5) / 10); }

}  // namespace ape
