#pragma once
// Test-side prediction cascades of the older encoders: each turns a
// channel's values into the residuals that the matching anti-predictor turns
// back. Every stage is the exact inverse of a decoding stage, run backwards
// from its output, the last decoding stage first.
#include <cstdint>
#include <vector>

namespace legacy_test {

using Values = std::vector<int32_t>;

// Delay pairs of a level-4000 frame below version 3800 (pairCount = pairs-1).
struct DelayPairs {
  int32_t pairCount = 0;
  int32_t first[64] = {};
  int32_t second[64] = {};
};

// Residuals for levels 1000-3000 at a version.
Values PredictLevel(int32_t level, int32_t version, const Values& values);
// Residuals for level 4000 at a version (pairs are used below 3800).
Values PredictExtraHigh(int32_t version, const Values& values, const DelayPairs& pairs);

}  // namespace legacy_test
