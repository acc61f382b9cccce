/*
 * Copies a parsed header into the public struct, turning signed fields into unsigned ones and
 * clamping several of them at zero on the way.
 */
#include "ape/api/stream_info.h"

#include <algorithm>

namespace ape::api {

void FillStreamInfo(const ApeFileInfo& f, int64_t fileBytes, ape_stream_info* info) {
  *info = ape_stream_info{};
  // Unclamped, a count of -1 would become 18446744073709551615 and carry on into audio_bytes.
  const auto total = static_cast<uint64_t>(std::max<int64_t>(f.totalBlocks, 0));
  info->version = static_cast<unsigned>(f.version);
  info->compression_level = static_cast<unsigned>(f.compressionLevel);
  info->format_flags = static_cast<unsigned>(f.formatFlags);
  info->channels = static_cast<unsigned>(f.channels);
  info->sample_rate = static_cast<unsigned>(f.sampleRate);
  info->bits_per_sample = static_cast<unsigned>(f.bitsPerSample);
  info->block_align = static_cast<unsigned>(f.blockAlign);
  info->total_blocks = total;
  info->blocks_per_frame = static_cast<uint32_t>(f.blocksPerFrame);
  info->final_frame_blocks = static_cast<uint32_t>(f.finalFrameBlocks);
  info->total_frames = static_cast<uint32_t>(f.totalFrames);
  info->length_ms = static_cast<uint64_t>(std::max<int64_t>(f.lengthMs, 0));
  info->file_bytes = fileBytes < 0 ? 0 : static_cast<uint64_t>(fileBytes);
  // Multiplied in 64 bits: 2,000,000,000 blocks of 4 bytes make 8,000,000,000, more than 32 bits
  // hold.
  info->audio_bytes = total * static_cast<uint64_t>(std::max(f.blockAlign, 0));
  // With the CreateWavHeader flag set, 0 is reported whatever wavHeaderBytes holds.
  info->wav_header_bytes =
      (f.formatFlags & FormatFlag::CreateWavHeader) != 0 ? 0 : static_cast<uint32_t>(std::max(f.wavHeaderBytes, 0));
  info->wav_trailer_bytes = static_cast<uint32_t>(std::max(f.wavTerminatingBytes, 0));
  // With the file size unknown, the bitrate is given as 0 too.
  info->average_bitrate = fileBytes < 0 ? 0 : static_cast<uint32_t>(std::max(f.averageBitrate, 0));
}

}  // namespace ape::api
