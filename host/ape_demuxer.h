#pragma once
// The "APE" input format: decodes an APE file read through the framework's
// byte stream and delivers its PCM as the packets of one audio stream.
#include <cstddef>
#include <cstdint>

#include "framework/format.h"

struct ape_decoder;

namespace host {

class HostStreamIo;

// Private record of an opened input; the framework allocates it
// zero-filled.
struct ApeDemuxerContext {
  HostStreamIo* io;        // the framework's byte stream, as the decoder reads it
  ape_decoder* decoder;    // the library's decoder on it
  int32_t blockAlign;
  int32_t sampleRate;      // of the PCM the stream announces
  int64_t firstBlock;      // the part played: the whole file, or a track of
  int64_t totalBlocks;     // the sheet in its tag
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
