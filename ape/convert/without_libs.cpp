// A build without libFLAC, libsndfile and the WavPack library: FLAC output
// is named as missing.
#include "ape/convert/flac_decode.h"

namespace ape {

bool CanWriteFlac() { return false; }

JobResult DecodeApeToFlac(const char* /*input*/, const char* /*output*/, const FlacDecodeOptions& /*options*/) {
  JobResult result;
  result.status = kJobError;
  result.message = "FLAC output is not available in this build of apetool (built without libFLAC)";
  return result;
}

}  // namespace ape
