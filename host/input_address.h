#pragma once
// The address an input format was opened on, as the framework split it:
// the name part it opened and the track number of parameter 0. Shared by
// the APE and the CUE input.
#include <cstdint>
#include <cstring>
#include <string>

#include "cue/track_address.h"
#include "framework/byte_stream.h"
#include "framework/format.h"
#include "framework/log.h"

namespace host {

// The name part of the context's address and its track: 0 without a
// parameter (as the host has it, the whole file), else the parameter as a
// track number (0 included). false, with the reason logged, for a
// parameter that is no track number ("abc", "1x", "", a number past
// 2^31 - 1).
inline bool SplitInputAddress(AVFormatContext* context, std::string* name, int32_t* track) {
  const size_t length = strnlen(context->filename, sizeof context->filename);
  const std::string address(context->filename, length);
  const size_t nameLength = url_address_name_length(address.c_str());
  *name = address.substr(0, nameLength < length ? nameLength : length);
  *track = 0;
  const char* parameter = url_get_parm(&context->pb, 0);
  if (parameter == nullptr) return true;
  std::string problem;
  if (cue::ParseTrackNumber(parameter, track, &problem)) return true;
  av_log(context, AV_LOG_ERROR, "%s", problem.c_str());
  return false;
}

}  // namespace host
