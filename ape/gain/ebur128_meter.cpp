// The loudness meter on libebur128.
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ape/gain/loudness_meter.h"

namespace ape {
namespace {

constexpr size_t kChunkBlocks = 4096;

// ebur128_destroy wants the address of the pointer; taking it by value here gives the shape
// unique_ptr needs for a deleter.
void Destroy(ebur128_state* state) { ebur128_destroy(&state); }
using State = std::unique_ptr<ebur128_state, decltype(&Destroy)>;

// Feeds PCM to one libebur128 state and reads loudness and peak back from it. The layout must have
// passed the checks in Create, since Add relies on its sample width and channel count. Results can
// be read without ending the measurement.
class Ebur128Meter final : public LoudnessMeter {
 public:
  Ebur128Meter(State state, const PcmLayout& layout, PeakKind peak)
      : state_(std::move(state)), layout_(layout), peak_(peak) {}

  bool Add(const uint8_t* pcm, size_t blocks) override {
    const auto channels = static_cast<size_t>(layout_.channels);
    while (blocks > 0) {
      // Bounds the conversion buffers whatever the caller passes: at most 4096 blocks of 8
      // channels, or 32768 samples.
      const size_t n = std::min(blocks, kChunkBlocks);
      const size_t samples = n * channels;
      int code;
      // libebur128 scales short samples by 2^15 and int samples by 2^31,
      // so each width is widened to one of those with its value in the top
      // bits: every sample keeps its exact fraction of full scale.
      switch (layout_.bitsPerSample) {
        case 8:
          shorts_.resize(samples);
          // 8-bit PCM is unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
          // becomes 32512.
          for (size_t i = 0; i < samples; ++i) shorts_[i] = static_cast<int16_t>((pcm[i] - 128) * 256);
          code = ebur128_add_frames_short(state_.get(), shorts_.data(), n);
          pcm += samples;
          break;
        case 16:
          shorts_.resize(samples);
          for (size_t i = 0; i < samples; ++i, pcm += 2) {
            // The bytes are little-endian. Going through uint16_t keeps the bit pattern, so FF FF
            // becomes -1.
            shorts_[i] = static_cast<int16_t>(static_cast<uint16_t>(pcm[0] | pcm[1] << 8));
          }
          code = ebur128_add_frames_short(state_.get(), shorts_.data(), n);
          break;
        case 24:
          ints_.resize(samples);
          for (size_t i = 0; i < samples; ++i, pcm += 3) {
            // The low byte stays zero and the sample's sign bit lands in bit 31: 00 00 80 becomes
            // -2^31. The shifts are unsigned because a high byte of 0x80 or more would overflow a
            // signed int.
            ints_[i] = static_cast<int32_t>(static_cast<uint32_t>(pcm[0]) << 8 | static_cast<uint32_t>(pcm[1]) << 16 |
                                            static_cast<uint32_t>(pcm[2]) << 24);
          }
          code = ebur128_add_frames_int(state_.get(), ints_.data(), n);
          break;
        // Only 32-bit samples reach this case, as Create refuses other widths.
        default:
          ints_.resize(samples);
          for (size_t i = 0; i < samples; ++i, pcm += 4) {
            ints_[i] = static_cast<int32_t>(static_cast<uint32_t>(pcm[0]) | static_cast<uint32_t>(pcm[1]) << 8 |
                                            static_cast<uint32_t>(pcm[2]) << 16 |
                                            static_cast<uint32_t>(pcm[3]) << 24);
          }
          code = ebur128_add_frames_int(state_.get(), ints_.data(), n);
          break;
      }
      // Earlier chunks of the same call are already measured and counted when this returns false.
      if (code != EBUR128_SUCCESS) return false;
      blocks_ += static_cast<int64_t>(n);
      blocks -= n;
    }
    return true;
  }

  Loudness Result() override {
    Loudness out;
    out.blocks = blocks_;
    out.sampleRate = layout_.sampleRate;
    out.peak = Peak();
    // Minus infinity is also what libebur128 reports when no audio passes its gate, so failure and
    // silence take the same path through Classify.
    double lufs = -HUGE_VAL;
    ebur128_state* state = state_.get();
    if (ebur128_loudness_global_multiple(&state, 1, &lufs) != EBUR128_SUCCESS) lufs = -HUGE_VAL;
    // The length matters only when there is no finite loudness: it separates silence from a run
    // too short to measure.
    Classify(lufs, blocks_ >= MinimumMeasuredBlocks(layout_.sampleRate), &out);
    return out;
  }

  // The loudest channel's peak, linear with 1.0 as full scale. The kind queried must be the one
  // Create enabled in the mode, or libebur128 refuses the query and the channel is left out.
  double Peak() const {
    double peak = 0;
    for (int32_t c = 0; c < layout_.channels; ++c) {
      double value = 0;
      const auto channel = static_cast<unsigned>(c);
      const int code = peak_ == PeakKind::True ? ebur128_true_peak(state_.get(), channel, &value)
                                               : ebur128_sample_peak(state_.get(), channel, &value);
      if (code == EBUR128_SUCCESS) peak = std::max(peak, value);
    }
    return peak;
  }

  static void Classify(double lufs, bool longEnough, Loudness* out) {
    if (std::isfinite(lufs)) {
      out->state = Loudness::State::Measured;
      out->lufs = lufs;
    } else {
      out->state = longEnough ? Loudness::State::Silent : Loudness::State::TooShort;
    }
  }

  // Lends the state to AlbumLoudness; the meter keeps ownership.
  ebur128_state* Raw() const { return state_.get(); }
  int64_t Blocks() const { return blocks_; }
  int32_t SampleRate() const { return layout_.sampleRate; }

 private:
  State state_;
  PcmLayout layout_;
  PeakKind peak_;
  int64_t blocks_ = 0;
  std::vector<int16_t> shorts_;
  std::vector<int32_t> ints_;
};

}  // namespace

bool LoudnessMeter::Available() { return true; }

std::unique_ptr<LoudnessMeter> LoudnessMeter::Create(const PcmLayout& layout, PeakKind peak, std::string* error) {
  if (layout.channels < 1 || layout.channels > 8) {
    *error = "cannot measure " + std::to_string(layout.channels) + " channels (1 to 8)";
    return nullptr;
  }
  if (layout.sampleRate < 8000 || layout.sampleRate > 768000) {
    *error = "cannot measure a sample rate of " + std::to_string(layout.sampleRate) + " Hz (8 kHz to 768 kHz)";
    return nullptr;
  }
  const int32_t bits = layout.bitsPerSample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    *error = "cannot measure " + std::to_string(bits) + "-bit samples (8, 16, 24 or 32)";
    return nullptr;
  }
  // The mode is fixed when the state is created. True peak costs extra oversampling, so it is
  // enabled only on request.
  const int mode = EBUR128_MODE_I | (peak == PeakKind::True ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK);
  State state(ebur128_init(static_cast<unsigned>(layout.channels), static_cast<unsigned long>(layout.sampleRate),
                           mode),
              &Destroy);
  if (!state) {
    *error = "out of memory for the loudness meter";
    return nullptr;
  }
  return std::make_unique<Ebur128Meter>(std::move(state), layout, peak);
}

// Gates the audio of all meters together instead of averaging their separate results, so longer
// tracks weigh more. The meters must stay alive during the call and are not reset.
Loudness AlbumLoudness(const std::vector<LoudnessMeter*>& meters) {
  Loudness out;
  std::vector<ebur128_state*> states;
  bool anyLongEnough = false;
  for (LoudnessMeter* meter : meters) {
    // Unchecked cast: it holds because Create builds no other type of meter. Entries must not be
    // null.
    auto* m = static_cast<Ebur128Meter*>(meter);
    states.push_back(m->Raw());
    out.blocks += m->Blocks();
    // The first meter's rate stands for the album, while each length test below uses the meter's
    // own rate.
    if (out.sampleRate == 0) out.sampleRate = m->SampleRate();
    out.peak = std::max(out.peak, m->Peak());
    // One long enough track is sufficient; the lengths of several short ones are not added up for
    // this test.
    anyLongEnough = anyLongEnough || m->Blocks() >= MinimumMeasuredBlocks(m->SampleRate());
  }
  double lufs = -HUGE_VAL;
  // An empty list skips the library call and ends as TooShort, with zero blocks and no long enough
  // track.
  if (states.empty() ||
      ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS) {
    lufs = -HUGE_VAL;
  }
  Ebur128Meter::Classify(lufs, anyLongEnough, &out);
  return out;
}

}  // namespace ape
