#pragma once
#include <cstdint>

#include "ape/codec/job_result.h"

namespace ape {

// Checks an APE file against the file it was encoded from: a WAV file byte
// for byte, any other input by its samples and format. kJobOk when they
// agree; an error naming the difference otherwise.
JobResult CompareApeWithInput(const char* apeFile, const char* input, int32_t threads = 1);

}  // namespace ape
