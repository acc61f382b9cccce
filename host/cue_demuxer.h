#pragma once
// The "CUE" input format's operations, placed by the plug-in module into its
// descriptor. The framework's records are declared in framework/.
#include <cstdint>

struct AVFormatContext;
struct AVFormatParameters;
struct AVPacket;
struct AVProbeData;

int cue_read_probe(AVProbeData* probe);
int cue_read_header(AVFormatContext* context, AVFormatParameters* parameters);
int cue_read_packet(AVFormatContext* context, AVPacket* packet);
int cue_read_close(AVFormatContext* context);
// Seeks to whole seconds from the track's start; a position past the track's
// end is refused (FW_ERROR_INVAL) and playback stays where it was.
int cue_read_seek(AVFormatContext* context, int streamIndex, int64_t timestamp, int flags);
// Size of the private record the framework allocates for each opened input.
int cue_private_size();
