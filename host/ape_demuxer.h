#pragma once
// The "APE" input format: decodes an APE file read through the framework's
// byte stream and delivers its PCM as the packets of one audio stream.
#include <cstddef>
#include <cstdint>

#include "framework/format.h"

namespace ape {
class ApeInfo;
class FrameDecompressor;
}  // namespace ape

namespace host {

class HostStreamIo;

// Private record of an opened input; the framework allocates it
// zero-filled.
struct ApeDemuxerContext {
  HostStreamIo* io;
  // The file information object until the decompressor takes it over
  // (then null: the decompressor destroys it).
  ape::ApeInfo* info;
  ape::FrameDecompressor* decompressor;
  int32_t blockAlign;
  // Failed frames of the decompressor's list already reported.
  size_t reportedFailures;
  // 1 + the frame a cut file ends inside, 0 for a whole file: that frame
  // and the later ones are told as lost at once, not one by one.
  int32_t lostFromFrame;
};

constexpr int kApeBlocksPerPacket = 4096;
constexpr int kApeProbeMinimumBytes = 1024;

int ape_read_probe(AVProbeData* probe);
int ape_read_header(AVFormatContext* context, AVFormatParameters* parameters);
int ape_read_packet(AVFormatContext* context, AVPacket* packet);
int ape_read_close(AVFormatContext* context);
int ape_read_seek(AVFormatContext* context, int streamIndex, int64_t timestamp, int flags);
int64_t ape_read_timestamp(AVFormatContext* context, int streamIndex, int64_t* position,
                           int64_t positionLimit);

}  // namespace host
