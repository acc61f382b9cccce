#pragma once
// `apetool checksums`: the rip's figures, and with a log, what of it matches.
#include <cstdint>
#include <string>
#include <vector>

#include "ape/ripcheck/disc_id.h"
#include "ape/ripcheck/log_check.h"
#include "ape/ripcheck/rip_disc.h"
#include "ape/ripcheck/rip_figures.h"
#include "ape/ripcheck/rip_log.h"

namespace ape {

struct ChecksumOptions {
  std::vector<std::string> operands;  // a sheet, or one audio file per track
  std::string log;                    // "" for none
  int64_t offset = 0;                 // read offset, frames
  int32_t threads = 1;
};

// Exit statuses: everything read and matching, a difference (or damaged
// audio), and a log or audio that cannot be read.
enum ChecksumStatus : int { kChecksumsOk = 0, kChecksumsError = 1, kChecksumsDiffer = 2 };

struct ChecksumReport {
  int status = kChecksumsOk;
  std::string error;  // the reason, for kChecksumsError
  RipDisc disc;
  DiscFigures figures;
  DiscToc toc;
  DiscIds ids;
  // Frames that failed to decode (delivered as silence), one line each.
  std::vector<std::string> damage;
  bool hasLog = false;
  RipLog log;
  LogCheck check;
};

ChecksumReport RunChecksums(const ChecksumOptions& options);

}  // namespace ape
