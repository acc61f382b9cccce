#pragma once
#include <cstdint>

namespace ape {

// Name of a compression level ("fast", "normal", "high", "extra high",
// "insane"), or nullptr for a level the decoders do not know.
const char* CompressionLevelName(int32_t level);

// Name of one FormatFlag bit (e.g. FormatFlag::Crc gives "CRC"), or nullptr
// for a bit without meaning.
const char* FormatFlagName(int32_t flag);

}  // namespace ape
