/*
 * Tests a format's properties in a fixed order and words the first obstacle as a phrase for the
 * caller's message.
 */
#include "ape/convert/pcm_format.h"

namespace ape {

std::string WhyNotStorable(int32_t channels, int32_t bits, bool isFloat, int32_t sampleRate) {
  // Tested first, so a floating-point source is not reported by its bit depth.
  if (isFloat) return "floating-point samples (APE files hold integer PCM only)";
  if (channels < 1 || channels > 2) {
    return std::to_string(channels) + " channels (APE files hold 1 or 2)";
  }
  if (bits != 8 && bits != 16 && bits != 24) {
    return std::to_string(bits) + "-bit samples (APE files hold 8, 16 or 24 bits)";
  }
  if (sampleRate <= 0) return "no sample rate";
  return "";
}

}  // namespace ape
