// The position parser of --skip, --until and --seek over arbitrary text,
// in both of its syntaxes: whatever it accepts stays within its bounds,
// turns into blocks at any sample rate without overflow, and any two
// accepted positions either select a range inside the stream or are
// refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ape/codec/position.h"
#include "fuzz/fuzz_check.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  // The first byte picks the syntax and the stream; the rest is the text,
  // split at the first newline into a start and an end.
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = all.find('\n');
  const std::string_view first = all.substr(0, split);
  const std::string_view second = split == std::string_view::npos ? std::string_view() : all.substr(split + 1);
  const ape::PositionSyntax syntax{(mode & 1) != 0, (mode & 2) != 0, (mode & 4) != 0};
  static const int32_t kRates[] = {1, 8000, 44100, 192000, INT32_MAX};
  const int32_t rate = kRates[(mode >> 3) % 5];
  static const int64_t kTotals[] = {0, 1, 4096, 44100 * 60, INT32_MAX};
  const int64_t total = kTotals[(mode >> 5) % 5];

  ape::Position a, b;
  const bool aOk = ape::ParsePosition(first, syntax, &a).empty();
  const bool bOk = split != std::string_view::npos && ape::ParsePosition(second, syntax, &b).empty();
  for (const ape::Position* p : {aOk ? &a : nullptr, bOk ? &b : nullptr}) {
    if (p == nullptr) continue;
    Check(p->nanoseconds >= 0 && p->nanoseconds < 1000000000);
    Check(p->seconds >= 0 && p->seconds <= 1000000000);
    Check(p->samples >= 0);
    Check(p->isTime || p->nanoseconds == 0);
    Check(ape::PositionBlocks(*p, rate) >= 0);
    Check(p->from == ape::Position::From::Start || (p->from == ape::Position::From::End ? syntax.allowFromEnd
                                                                                         : syntax.allowFromRangeStart));
  }
  ape::BlockRange range;
  const std::string why = ape::ResolveRange(aOk ? &a : nullptr, bOk ? &b : nullptr, total, rate, &range);
  // Without positions the range is the whole stream, even an empty one;
  // with one, a range that is not refused holds at least a block.
  if (!aOk && !bOk) Check(why.empty() && range.first == 0 && range.end == total);
  if (why.empty() && (aOk || bOk)) Check(range.first >= 0 && range.first < range.end && range.end <= total);
  return 0;
}
