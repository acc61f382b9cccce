/*
 * Answers WAV header and trailer queries for a block range with a header built for that range
 * alone and no trailing bytes; false leaves the query to the caller.
 */
#include "ape/common/ranged_wav_queries.h"

#include <cstdint>

namespace ape {

bool AnswerRangedWavQuery(InfoId id, InfoValue param1, InfoValue param2, int64_t startBlock,
                          int64_t finishBlock, int32_t blockSize, const WaveFormatEx& format,
                          InfoValue* answer) {
  const int64_t dataBytes = (finishBlock - startBlock) * blockSize;
  switch (id) {
    case InfoId::WavHeaderBytes:
      *answer = StandInWavHeaderBytes(dataBytes, 0);
      return true;
    case InfoId::WavTerminatingBytes:
    case InfoId::WavTerminatingData:
      *answer = 0;
      return true;
    case InfoId::WavHeaderData: {
      // A short or null buffer still counts as answered: true is returned with -1 as the answer.
      if (param2 < StandInWavHeaderBytes(dataBytes, 0) || param1 == 0) {
        *answer = -1;
        return true;
      }
      FillStandInWavHeader(InfoToPointer<void>(param1), dataBytes, &format, 0);
      *answer = 0;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ape
