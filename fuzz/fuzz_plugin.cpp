// The plug-in path over arbitrary bytes, as the player drives it: the
// module is loaded and registered through the framework, the input file is
// probed, opened (header), read packet by packet and seeked. An input the
// probe does not give to "APE" is opened as "APE" anyway, so that the
// demuxer's refusals are exercised too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/format.h"
#include "player/player.h"
#include "temp_input.h"

namespace {

constexpr int kMaxPackets = 16;  // a packet is 4096 blocks

AVInputFormat* ApeFormat() {
  static AVInputFormat* format = [] {
    std::string error;
    if (player::LoadPluginModule(APE_PLUGIN_PATH, &error) != 0) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    AVInputFormat* f = find_input_format("APE");
    if (f == nullptr) std::abort();
    return f;
  }();
  return format;
}

void ReadPackets(AVFormatContext* context, int limit) {
  for (int i = 0; i < limit; ++i) {
    AVPacket packet;
    packet_init(&packet);
    const int result = input_read_packet(context, &packet);
    if (result < 0) break;
    if (packet.size < 0 || (packet.size > 0 && packet.data == nullptr)) __builtin_trap();
    volatile uint8_t last = packet.size > 0 ? packet.data[packet.size - 1] : 0;
    (void)last;
    packet_release(&packet);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AVInputFormat* ape = ApeFormat();
  // The probe sees the file's start followed by a zero byte.
  std::vector<uint8_t> start(data, data + (size < PROBE_BUFFER_SIZE ? size : PROBE_BUFFER_SIZE));
  start.push_back(0);
  AVProbeData probe{"input.ape", start.data(), static_cast<int>(start.size() - 1)};
  int score = 0;
  probe_input_format(&probe, &score);

  const std::string path = fuzz::WriteTempFile("input.ape", data, size);
  AVFormatParameters parameters{};
  AVFormatContext* context = nullptr;
  if (input_open(&context, path.c_str(), ape, &parameters) != 0 || context == nullptr) return 0;
  ReadPackets(context, 4);
  const int64_t duration = context->duration;
  for (int64_t target : {duration / 2, duration - 1, duration + 1000000, int64_t{-1}, int64_t{0}}) {
    input_seek(context, -1, target, 0);
    ReadPackets(context, 2);
  }
  input_seek(context, -1, 0, 0);
  ReadPackets(context, kMaxPackets);
  input_close(context);
  return 0;
}
