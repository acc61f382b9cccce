// The plug-in's entry point and the five descriptors it registers.
#include "framework/codec.h"
#include "framework/format.h"
#include "framework/plugin.h"
#include "host/ape_codec_id.h"
#include "host/ape_demuxer.h"
#include "host/ape_muxer.h"
#include "host/cue_demuxer.h"
#include "host/no_op_callback.h"
#include "host/pass_through_codecs.h"
#include "host/plugin_export.h"

namespace {

// Registers two input formats, one output format and two pass-through codecs with the framework,
// all from plugin_open. The descriptors are positional aggregates with static storage, so each
// initializer must keep the field order of its framework struct, and the addresses handed over
// stay valid while the module is loaded. The CUE input's timestamp hook ignores its arguments and
// answers 0.
int64_t CueReadTimestamp(AVFormatContext*, int, int64_t*, int64_t) { return 0; }

AVInputFormat g_apeInput = {
    "APE",
    "APE format",
    int(sizeof(host::ApeDemuxerContext)),
    host::ape_read_probe,
    host::ape_read_header,
    host::ape_read_packet,
    host::ape_read_close,
    host::ape_read_seek,
    host::ape_read_timestamp,
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

AVInputFormat g_cueInput = {
    "CUE",
    "CUE format",
    0,  // cue_private_size(), filled in by plugin_open
    cue_read_probe,
    cue_read_header,
    cue_read_packet,
    cue_read_close,
    cue_read_seek,
    CueReadTimestamp,
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

AVOutputFormat g_apeOutput = {
    "ape",
    "APE format",
    "audio/x-mpeg",
    "ape",
    int(sizeof(host::ApeMuxerContext)),
    APE_CODEC_ID,
    CODEC_ID_NONE,
    host::ape_write_header,
    host::ape_write_packet,
    host::ape_write_trailer,
    0,
    nullptr,
};

}  // namespace

extern "C" PLUGIN_EXPORT int plugin_open(PluginCallback* slot) {
  // A null slot only skips storing the callback; the registrations below still run.
  if (slot != nullptr) *slot = NoOpCallback<void*>;
  // Has to come before g_cueInput is registered, so that the framework receives the descriptor
  // with its real size instead of the initializer's 0.
  g_cueInput.priv_data_size = cue_private_size();
  register_avcodec(PassThroughDecoderDescriptor());
  register_input_format(&g_apeInput);
  register_input_format(&g_cueInput);
  register_avcodec(PassThroughEncoderDescriptor());
  register_output_format(&g_apeOutput);
  return 0;
}
