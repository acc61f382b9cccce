// Rip logs of Exact Audio Copy and X Lossless Decoder from arbitrary bytes:
// ReadRipLog either refuses them with a reason or reads tracks with positive
// numbers, warnings naming lines the text has; what it reads is then held
// against the figures of a small three-track disc, and every item of the
// check comes from a value the log states.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ape/ripcheck/disc_id.h"
#include "ape/ripcheck/log_check.h"
#include "ape/ripcheck/rip_figures.h"
#include "ape/ripcheck/rip_log.h"
#include "fuzz/fuzz_check.h"

using fuzz::Check;

namespace {

struct Disc {
  ape::DiscLayout layout;
  ape::DiscFigures figures;
  ape::DiscToc toc;
  Disc() {
    std::vector<ape::TrackStart> starts;
    for (int32_t i = 0; i < 3; ++i) {
      ape::TrackStart s;
      s.position = s.number = i + 1;
      s.frame = int64_t{i} * 6000;
      starts.push_back(s);
    }
    ape::BuildDiscLayout({{"disc.wav", 0, 18000}}, starts, &layout);
    std::vector<uint8_t> pcm(18000 * 4);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    figures = ape::ComputeDiscFigures(layout, pcm.data());
    toc = ape::TocOfLayout(layout);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Disc disc;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ape::RipLog log;
  const std::string why = ape::ReadRipLog(bytes, &log);
  if (!why.empty()) return 0;
  size_t stated = log.imageCrcs.size();
  for (const ape::LogTrack& t : log.tracks) {
    Check(t.number > 0);
    Check(t.line >= 1);
    for (const ape::LogAccurateRip& ar : t.accurateRip) Check(ar.version == 1 || ar.version == 2);
    stated += t.crcs.size() + t.accurateRip.size();
  }
  for (const std::string& w : log.warnings) Check(!w.empty() && w[0] >= '1' && w[0] <= '9');
  const ape::LogCheck check = ape::CheckAgainstLog(log, disc.layout, disc.figures, disc.toc);
  Check(check.items.size() + check.missing.size() <= stated + log.tracks.size());
  for (const ape::LogCheckItem& item : check.items) Check(item.matches == (item.stated == item.computed));
  (void)check.AllMatch();
  return 0;
}
