// A build without libebur128: no loudness can be measured, and asking for
// it says so.
#include "ape/gain/loudness_meter.h"

namespace ape {

bool LoudnessMeter::Available() { return false; }

std::unique_ptr<LoudnessMeter> LoudnessMeter::Create(const PcmLayout& /*layout*/, PeakKind /*peak*/,
                                                     std::string* error) {
  *error = kNoLoudnessMeterText;
  return nullptr;
}

Loudness AlbumLoudness(const std::vector<LoudnessMeter*>& /*meters*/) { return Loudness{}; }

}  // namespace ape
