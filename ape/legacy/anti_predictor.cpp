// The anti-predictor base and the choice of class by level and version.
#include "ape/legacy/anti_predictor.h"

#include <new>

namespace ape {

void AntiPredictor::AntiPredict(int32_t*, int32_t*, int32_t) {}

// Each case tests its version bounds in ascending order, so the first match is the right band:
// level 3000 with version 3650 passes over 3320 and 3600 and stops at 3700, giving
// AntiPredictorHigh3600. The nothrow allocation means nullptr can also stand for exhausted memory,
// not just an unknown level.
AntiPredictor* CreateAntiPredictor(int32_t level, int32_t version) {
  switch (level) {
    case 1000:
      if (version < 3320) return new (std::nothrow) AntiPredictorFast;
      return new (std::nothrow) AntiPredictorFast3320;
    case 2000:
      if (version < 3320) return new (std::nothrow) AntiPredictorNormal;
      if (version < 3800) return new (std::nothrow) AntiPredictorNormal3320;
      return new (std::nothrow) AntiPredictorNormal3800;
    case 3000:
      if (version < 3320) return new (std::nothrow) AntiPredictorHigh;
      if (version < 3600) return new (std::nothrow) AntiPredictorHigh3320;
      if (version < 3700) return new (std::nothrow) AntiPredictorHigh3600;
      if (version < 3800) return new (std::nothrow) AntiPredictorHigh3700;
      return new (std::nothrow) AntiPredictorHigh3800;
    case 4000:
      return new (std::nothrow) AntiPredictor;
    default:
      return nullptr;
  }
}

}  // namespace ape
