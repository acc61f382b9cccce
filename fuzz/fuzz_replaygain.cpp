// The readers of ReplayGain item values over arbitrary text: what they
// accept is a finite number (a peak never negative), and its written form
// reads back to it within the rounding of the form, never as "-0.00".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ape/gain/replaygain_items.h"
#include "fuzz/fuzz_check.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<double> gain = ape::ParseGain(text)) {
    Check(std::isfinite(*gain));
    const std::string written = ape::FormatGain(*gain);
    Check(written.compare(0, 5, "-0.00") != 0 || written.size() > 8);
    const std::optional<double> back = ape::ParseGain(written);
    Check(back.has_value() && std::fabs(*back - *gain) <= 0.005 * (1 + 1e-9) + std::fabs(*gain) * 1e-15);
  }
  if (const std::optional<double> peak = ape::ParsePeak(text)) {
    Check(std::isfinite(*peak) && *peak >= 0);
    const std::optional<double> back = ape::ParsePeak(ape::FormatPeak(*peak));
    Check(back.has_value() && std::fabs(*back - *peak) <= 0.0000005 * (1 + 1e-9) + *peak * 1e-15);
  }
  return 0;
}
