/*
 * Translates compression levels and format flag bits into fixed English names; the results are
 * string literals, which the caller must not free.
 */
#include "ape/container/ape_names.h"

#include "ape/container/ape_file_info.h"

namespace ape {

const char* CompressionLevelName(int32_t level) {
  switch (level) {
    case 1000: return "fast";
    case 2000: return "normal";
    case 3000: return "high";
    case 4000: return "extra high";
    case 5000: return "insane";
    default: return nullptr;
  }
}

// Matches one bit at a time: a combination such as EightBit | Crc has no case and gives nullptr.
const char* FormatFlagName(int32_t flag) {
  switch (flag) {
    case FormatFlag::EightBit: return "8-bit";
    case FormatFlag::Crc: return "CRC";
    case FormatFlag::ExtraHeaderValue: return "extra header value";
    case FormatFlag::TwentyFourBit: return "24-bit";
    case FormatFlag::HasSeekElementCount: return "seek element count";
    case FormatFlag::CreateWavHeader: return "create WAV header";
    default: return nullptr;
  }
}

}  // namespace ape
