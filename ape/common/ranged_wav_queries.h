#pragma once
#include "ape/container/info_id.h"
#include "ape/container/wave_format.h"

namespace ape {

// A decompressor limited to a block range answers the WAV queries as a WAV
// file holding just the range: the header that stands in for the range's
// PCM and no terminating data. Returns true and sets *answer for the ids it
// answers; other ids are left to the file.
bool AnswerRangedWavQuery(InfoId id, InfoValue param1, InfoValue param2, int64_t startBlock,
                          int64_t finishBlock, int32_t blockSize, const WaveFormatEx& format,
                          InfoValue* answer);

}  // namespace ape
