#pragma once
// The identifiers a rip's disc is looked up by in the AccurateRip and CTDB
// databases and in freedb, worked out from the track layout alone.
#include <cstdint>
#include <string>
#include <vector>

#include "ape/ripcheck/disc_layout.h"

namespace ape {

// The disc's table of contents in sectors, counted from the first track's
// start: each audio track's first sector and the end (the sector after the
// last one; a stream that does not end on a sector boundary ends after its
// partial sector).
struct DiscToc {
  std::vector<int64_t> starts;
  int64_t end = 0;
  // Whether every track starts, and the audio ends, on a sector boundary.
  bool sectorAligned = true;
};

DiscToc TocOfLayout(const DiscLayout& layout);

struct DiscIds {
  uint32_t accurateRip1 = 0;
  uint32_t accurateRip2 = 0;
  uint32_t freedb = 0;
  std::string accurateRipId;    // "NNN-XXXXXXXX-XXXXXXXX-XXXXXXXX": tracks, id1, id2, freedb id
  std::string accurateRipFile;  // "dBAR-NNN-xxxxxxxx-xxxxxxxx-xxxxxxxx.bin", as the database names it
  std::string ctdbTocId;        // 28 characters
};

// The identifiers of a table of contents with at least one track.
DiscIds DiscIdsOfToc(const DiscToc& toc);

}  // namespace ape
