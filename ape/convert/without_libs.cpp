// A build without libFLAC, libsndfile and the WavPack library: FLAC output
// is named as missing.
#include "ape/convert/flac_decode.h"

namespace ape {

bool CanWriteFlac() { return false; }

JobResult DecodeToFlac(const char* /*input*/, const char* /*output*/, const DecodeOptions& /*options*/,
                       const ProgressFn& /*progress*/) {
  JobResult result;
  result.status = kJobError;
  result.message = "FLAC output is not available in this build of apetool (built without libFLAC)";
  return result;
}

}  // namespace ape
