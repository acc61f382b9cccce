#pragma once
// The chunks of a WAV file around its samples, as FLAC files keep them
// (`flac --keep-foreign-metadata`): APPLICATION blocks of id "riff", each
// holding one piece of the file, in the file's order: the RIFF header
// ("RIFF", its size, "WAVE"), every chunk before the samples whole (header,
// body and pad byte), the data chunk's 8-byte header, then every chunk after
// the samples whole. The samples and the data chunk's pad byte are not kept:
// the audio gives them back.
#include <cstdint>
#include <string>
#include <vector>

namespace ape {

// The application id of those blocks.
inline constexpr char kRiffApplicationId[4] = {'r', 'i', 'f', 'f'};

using RiffBlocks = std::vector<std::vector<uint8_t>>;

// The blocks of a WAV file from the bytes before its first sample (`header`,
// up to and including the data chunk's header) and those after its
// `dataBytes` bytes of samples (`trailing`: the pad byte of an odd data
// chunk, then chunks). False with the reason when they are no such chunks
// (the samples end in a partial block, bytes after them are no chunks),
// which these blocks cannot hold byte for byte.
bool SplitWavChunks(const std::vector<uint8_t>& header, const std::vector<uint8_t>& trailing, int64_t dataBytes,
                    RiffBlocks* blocks, std::string* why);

// The bytes before and after the samples from the blocks, as SplitWavChunks
// took them apart: the header ends with the data chunk's header, the
// trailing bytes start with the pad byte when the data chunk's size is odd
// and chunks follow. False with the reason when the blocks are not a WAV
// file's chunks in that order.
bool JoinWavChunks(const RiffBlocks& blocks, std::vector<uint8_t>* header, std::vector<uint8_t>* trailing,
                   std::string* why);

}  // namespace ape
