// The "CUE" input format: plays one track of the audio file a CUE sheet names.
#include "cue/cue_demuxer.h"

int cue_read_probe(AVProbeData*) { return 0; }
int cue_read_header(AVFormatContext*, AVFormatParameters*) { return -1; }
int cue_read_packet(AVFormatContext*, AVPacket*) { return -1; }
int cue_read_close(AVFormatContext*) { return -1; }
int cue_private_size() { return 64; }
