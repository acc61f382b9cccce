// The CUE input over a fuzzed sheet and a real APE file, as the player
// drives it: the plug-in module loaded through the framework, the sheet
// written beside album.ape (made once by our encoder, three seconds of a
// tone), tracks 0 to 3 and the last of the sheet opened as "sheet.cue|N",
// a packet read, seeks to the middle, past the end and before the start,
// each followed by a packet; then the same sheet embedded in a copy of the
// file's tag and tracks 1, 2 and the last opened as "tagged.ape|N" through
// the APE input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ape/container/ape_tag_editor.h"
#include "ape/container/wave_format.h"
#include "ape/encoder/compressor.h"
#include "cue/cue_sheet.h"
#include "framework/format.h"
#include "framework/log.h"
#include "player/player.h"
#include "temp_input.h"

namespace {

constexpr int32_t kBlocks = 3 * 44100;

void Quiet(void*, int, const char*, va_list) {}

std::vector<uint8_t> Tone() {
  std::vector<uint8_t> pcm;
  pcm.reserve(size_t{kBlocks} * 4);
  for (int32_t b = 0; b < kBlocks; ++b) {
    const int32_t value = ((b * 7) % 400 - 200) * 60 + (b % 13);
    for (int channel = 0; channel < 2; ++channel) {
      pcm.push_back(static_cast<uint8_t>(value));
      pcm.push_back(static_cast<uint8_t>(value >> 8));
    }
  }
  return pcm;
}

// The APE file the sheets point at, and its bytes for the tagged copies.
const std::vector<uint8_t>& AlbumBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::string error;
    if (player::LoadPluginModule(APE_PLUGIN_PATH, &error) != 0) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    av_log_set_callback(Quiet);
    const std::string path = fuzz::TempFolder() + "/album.ape";
    const std::vector<uint8_t> pcm = Tone();
    ape::WaveFormatEx format;
    ape::FillWaveFormatEx(&format, 44100, 16, 2);
    ape::Compressor compressor;
    ape::EncoderOptions options;
    if (compressor.Start(path.c_str(), &format, static_cast<int64_t>(pcm.size()), options, nullptr, -1) != 0 ||
        compressor.AddData(pcm.data(), static_cast<int32_t>(pcm.size())) != 0 || compressor.Finish(nullptr, 0, 0) != 0)
      std::abort();
    std::vector<uint8_t> out;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      uint8_t chunk[65536];
      for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) out.insert(out.end(), chunk, chunk + n);
      std::fclose(file);
    }
    if (out.empty()) std::abort();
    return out;
  }();
  return bytes;
}

void ReadPackets(AVFormatContext* context, int limit) {
  for (int i = 0; i < limit; ++i) {
    AVPacket packet;
    packet_init(&packet);
    if (input_read_packet(context, &packet) < 0) break;
    if (packet.size < 0 || (packet.size > 0 && packet.data == nullptr)) __builtin_trap();
    volatile uint8_t last = packet.size > 0 ? packet.data[packet.size - 1] : 0;
    (void)last;
    packet_release(&packet);
  }
}

void Play(const std::string& address) {
  AVFormatContext* context = nullptr;
  if (input_open(&context, address.c_str(), nullptr, nullptr) != 0 || context == nullptr) return;
  ReadPackets(context, 1);
  const int64_t duration = context->duration;
  for (int64_t target : {duration / 2, duration + 1000000, int64_t{-1}}) {
    input_seek(context, -1, target, 0);
    ReadPackets(context, 1);
  }
  input_close(context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t>& album = AlbumBytes();
  const std::string sheet = fuzz::WriteTempFile("sheet.cue", data, size);
  uint32_t tracks = 0;
  {
    auto lock = cue::LockCueSheets();
    cue::CueLoadOptions quiet;
    quiet.report = false;
    if (cue::LoadCueSheet(sheet.c_str(), nullptr, quiet) == cue::kCueLoaded) tracks = cue::CurrentCueSheet()->trackCount;
    cue::FreeCueSheet();
  }
  std::vector<uint32_t> numbers = {1, 2};
  if (tracks > 2) numbers.push_back(tracks);
  for (uint32_t n : {0u, 3u}) Play(sheet + "|" + std::to_string(n));
  for (uint32_t n : numbers) Play(sheet + "|" + std::to_string(n));

  // The same sheet in the tag of a copy of the file.
  const std::string tagged = fuzz::WriteTempFile("tagged.ape", album.data(), album.size());
  ape::ApeTagEditor editor;
  std::string error;
  if (size > 0 && editor.Open(tagged.c_str(), &error) &&
      editor.Tag().StoreField(u"Cuesheet", data, static_cast<int32_t>(size)) == 0 && editor.Save(&error)) {
    for (uint32_t n : numbers) Play(tagged + "|" + std::to_string(n));
  }
  return 0;
}
