#include "ape/common/ranged_wav_queries.h"

#include <cstdint>

namespace ape {

bool AnswerRangedWavQuery(InfoId id, InfoValue param1, InfoValue param2, int32_t startBlock,
                          int32_t finishBlock, int32_t blockSize, const WaveFormatEx& format,
                          InfoValue* answer) {
  switch (id) {
    case InfoId::WavHeaderBytes:
      *answer = kCanonicalWavHeaderBytes;
      return true;
    case InfoId::WavTerminatingBytes:
    case InfoId::WavTerminatingData:
      *answer = 0;
      return true;
    case InfoId::WavHeaderData: {
      if (param2 < kCanonicalWavHeaderBytes || param1 == 0) {
        *answer = -1;
        return true;
      }
      const int64_t dataBytes = (int64_t{finishBlock} - startBlock) * blockSize;
      FillWaveHeader(reinterpret_cast<void*>(param1), static_cast<int32_t>(dataBytes), &format, 0);
      *answer = 0;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ape
