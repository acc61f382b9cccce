#pragma once
// Test-side encoders of residual arrays, one per reader band: the windowed
// unary code (below 3860), the adaptive unary code without (3860-3880) and
// with (3881-3890) the prefix escape, and range-coded segments (3900-3920).
#include <cstdint>
#include <vector>

#include "bit_writer.h"

namespace legacy_test {

// Signed residual to its unsigned code: r > 0 -> 2r - 1, r <= 0 -> -2r.
uint32_t RawFromResidual(int32_t r);

void WriteWindowed(BitWriter& w, const std::vector<int32_t>& residuals);
void WriteAdaptive(BitWriter& w, const std::vector<int32_t>& residuals, bool escape);
void WriteRangeArray(BitWriter& w, const std::vector<int32_t>& residuals, int32_t version);
// The array writer of a version's band.
void WriteResiduals(BitWriter& w, const std::vector<int32_t>& residuals, int32_t version);

}  // namespace legacy_test
