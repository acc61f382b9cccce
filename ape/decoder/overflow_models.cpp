// The range coder's derived tables.
#include "ape/decoder/overflow_models.h"

#include <cstddef>

namespace ape {
namespace {
// Runs the search of FindOverflowSymbol for the lowest t of each bucket, so entry j is a lower
// bound of the symbol for t values in that bucket.
constexpr SymbolLookup MakeLookup(const uint32_t (&model)[kOverflowSymbols + 1]) {
  SymbolLookup lookup{};
  for (std::size_t j = 0; j < lookup.size(); ++j) {
    const uint32_t t = static_cast<uint32_t>(j) << kSymbolLookupShift;
    uint32_t s = 0;
    while (s < kOverflowEscape && t >= model[s + 1]) ++s;
    lookup[j] = static_cast<uint8_t>(s);
  }
  return lookup;
}
}  // namespace

const SymbolLookup OverflowLookup3900 = MakeLookup(OverflowModel3900);
const SymbolLookup OverflowLookup3990 = MakeLookup(OverflowModel3990);

// An unsigned sum is never below a zero entry, so in DecodeResidual a k of 28 can only climb on to
// 31.
const uint32_t KBoundaries[32] = {
    0, 32, 64, 128, 256, 512, 1024, 2048,
    4096, 8192, 16384, 32768, 65536, 131072, 262144, 524288,
    1048576, 2097152, 4194304, 8388608, 16777216, 33554432, 67108864, 134217728,
    268435456, 536870912, 1073741824, 2147483648, 0, 0, 0, 0,
};

}  // namespace ape
