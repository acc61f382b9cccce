#pragma once
// A WAV file's header for a track: the format, a LIST INFO chunk with the
// track's tags (the tag WAV files carry), and the data chunk's header.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ape/container/wave_format.h"


namespace ape {

// INFO chunk ids and their texts (UTF-8), in order; empty texts are left out.
using WavInfoTexts = std::vector<std::pair<std::string, std::string>>;

// The INFO texts of a track's APE items: Title INAM, Artist IART, Album
// IPRD, Track ITRK (the number alone), Year ICRD, Genre IGNR, Comment ICMT.
// INFO has no field for the others (Album Artist, ISRC, ...).
WavInfoTexts InfoTextsOfItems(const std::vector<std::pair<std::string, std::string>>& items);

// The bytes before the PCM of a WAV file holding `dataBytes` bytes of PCM
// in `format`: RIFF, or RF64 (a ds64 chunk with the 64-bit sizes) when the
// file passes what RIFF sizes hold. An odd dataBytes needs one pad byte
// after the PCM, which the RIFF size counts.
std::vector<uint8_t> WavHeaderWithInfo(const WaveFormatEx& format, uint64_t dataBytes, const WavInfoTexts& info);

}  // namespace ape
