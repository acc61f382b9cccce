/*
 * Joins the build-time and processor tests for AVX2 into one cached answer.
 */
#include "ape/encoder/stage_pair.h"

#include "ape/common/cpu.h"

namespace ape {

bool StagePairAvx2Built();

bool StagePairAvx2Usable() {
  static const bool usable = StagePairAvx2Built() && HasAvx2();
  return usable;
}

}  // namespace ape
