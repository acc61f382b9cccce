// Tracks of APE files made by our encoder: the PCM of a track must be the
// matching slice of the file's PCM, whether read through the library, the
// framework with the CUE demuxer, or the plug-in module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include "ape/container/wave_format.h"
#include "ape/encoder/compressor.h"
#include "cue/cue_track.h"
#include "cue_fixture.h"
#include "framework/format.h"
#include "framework/plugin.h"
#include "host/cue_demuxer.h"

namespace {

// Makes repeatable PCM, has Encode turn it into album.ape in the test's own folder, writes a sheet
// beside it, then plays tracks back and compares their bytes with Slice of the same PCM. Slice and
// ExpectedDuration both draw on TrackStart, so kSheet, kTrackStartFrames and kFileBlocks have to
// change together. Track number 0 stands for the whole file. PlayThroughFramework gathers what the
// framework delivers into a Played, while the library and apetool tests collect their output
// themselves.
struct Format {
  int32_t sampleRate;
  int32_t bits;
  int32_t channels;
  // Bytes in one block, a sample for each channel: 24-bit stereo gives 24 / 8 * 2 = 6.
  int32_t BlockAlign() const { return bits / 8 * channels; }
};

// A tone with a little noise, so that every predictor stage has work.
std::vector<uint8_t> MakePcm(const Format& f, int32_t blocks) {
  std::vector<uint8_t> pcm;
  pcm.reserve(static_cast<size_t>(blocks) * f.BlockAlign());
  // The fixed seed makes each call with the same arguments return the same bytes. The unsigned
  // arithmetic below wraps by design.
  uint32_t noise = 12345;
  for (int32_t b = 0; b < blocks; ++b) {
    for (int32_t c = 0; c < f.channels; ++c) {
      noise = noise * 1103515245u + 12345u;
      int32_t wave = ((b * (c + 3)) % 200) - 100;  // sawtooth
      // Stays within -4032 (-100 * 40 - 32) and 3991 (99 * 40 + 31), which the scaling for each
      // sample size below relies on.
      int32_t value = wave * 40 + static_cast<int32_t>((noise >> 16) % 64) - 32;
      if (f.bits == 8) {
        // 8-bit WAV samples are unsigned around 128; dividing by 64 leaves -63 to 62, so the bytes
        // run from 65 to 190.
        pcm.push_back(static_cast<uint8_t>(128 + value / 64));
      } else if (f.bits == 16) {
        pcm.push_back(static_cast<uint8_t>(value));
        pcm.push_back(static_cast<uint8_t>(value >> 8));
      } else {
        // Scaling makes use of the third byte: the extremes become -806,400 and 798,200, well
        // inside the signed 24-bit range. Bytes go out lowest first, as in WAV.
        value *= 200;
        pcm.push_back(static_cast<uint8_t>(value));
        pcm.push_back(static_cast<uint8_t>(value >> 8));
        pcm.push_back(static_cast<uint8_t>(value >> 16));
      }
    }
  }
  return pcm;
}

// Returns void because ASSERT_EQ may only be used in such a function. A failed assertion leaves
// just this function, but when it is called from SetUp, GoogleTest then skips the test body. An
// empty storedHeader is passed on as a null pointer with length -1.
void Encode(const std::string& path, const Format& f, const std::vector<uint8_t>& pcm,
            const std::vector<uint8_t>& storedHeader = {}) {
  ape::WaveFormatEx format;
  ape::FillWaveFormatEx(&format, f.sampleRate, f.bits, f.channels);
  ape::Compressor compressor;
  ape::EncoderOptions options;
  ASSERT_EQ(compressor.Start(path.c_str(), &format, static_cast<int64_t>(pcm.size()), options,
                             storedHeader.empty() ? nullptr : storedHeader.data(),
                             storedHeader.empty() ? -1 : static_cast<int32_t>(storedHeader.size())),
            0);
  ASSERT_EQ(compressor.AddData(pcm.data(), static_cast<int32_t>(pcm.size())), 0);
  ASSERT_EQ(compressor.Finish(nullptr, 0, 0), 0);
}

// Three tracks: 0 to 1 s, 1 s to 2 s 37 frames, and the rest.
const char kSheet[] =
    "TITLE \"Playback\"\nFILE \"album.ape\" WAVE\n"
    "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
    "TRACK 02 AUDIO\nINDEX 00 00:00:70\nINDEX 01 00:01:00\n"
    "TRACK 03 AUDIO\nINDEX 01 00:02:37\n";
// 133,534 blocks whatever the rate, so the file lasts about 3.03 s at 44,100 Hz, 6.06 s at 22,050
// and 2.78 s at 48,000. It must reach past the start of track 3, which at 48,000 Hz is block
// 119,680.
constexpr int32_t kFileBlocks = 3 * 44100 + 1234;
// The tracks' starts in CD frames, then in blocks at the file's own rate
// (75 frames a second of it), and the file's end.
constexpr int64_t kTrackStartFrames[] = {0, 75, 2 * 75 + 37};
// Here n counts from 0, so track k runs from TrackStart(k - 1) to TrackStart(k), and n == 3 gives
// the end of the file. Frame 187 at 44,100 Hz is 187 * 44,100 / 75 = block 109,956. The
// multiplication comes first, so that a rate not divisible by 75 would lose only the final
// fraction.
int64_t TrackStart(const Format& f, int32_t n) {
  return n == 3 ? kFileBlocks : kTrackStartFrames[n] * f.sampleRate / 75;
}

// Track 2's INDEX 00 plays no part: the five frames from 00:00:70 to 00:01:00 are expected at the
// end of track 1.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& pcm, const Format& f, int32_t track) {
  if (track == 0) return pcm;
  size_t from = static_cast<size_t>(TrackStart(f, track - 1)) * f.BlockAlign();
  size_t to = static_cast<size_t>(TrackStart(f, track)) * f.BlockAlign();
  return std::vector<uint8_t>(pcm.begin() + static_cast<long>(from), pcm.begin() + static_cast<long>(to));
}

// When result is not 0 the opening failed and the other fields keep their defaults, so callers
// assert on result before they look at the rest.
struct Played {
  int result = 0;
  std::vector<uint8_t> pcm;
  int channels = 0, sampleRate = 0, bitsPerSample = 0;
  int64_t duration = 0;
  size_t packets = 0;
  bool packetsFull = true;  // every packet but the last holds 10,240 blocks
  int afterEnd = 0;         // read_packet once more after the end
};

// Reads an address to its end and closes it. A null format leaves the choice of demuxer to the
// framework. The checks here are EXPECT ones, since ASSERT cannot be used in a function that
// returns a value.
Played PlayThroughFramework(const std::string& address, AVInputFormat* format, int blockAlign) {
  Played played;
  AVFormatContext* context = nullptr;
  played.result = input_open(&context, address.c_str(), format, nullptr);
  if (played.result != 0) return played;
  EXPECT_EQ(context->nb_streams, 1u);
  AVStream* stream = context->streams[0];
  EXPECT_EQ(stream->codec->codec_type, CODEC_TYPE_AUDIO);
  EXPECT_EQ(stream->codec->codec_id, 0xA0415045u);
  EXPECT_STREQ(stream->codec->codec_name, "APE");
  EXPECT_EQ(stream->id, 1);
  EXPECT_EQ(stream->time_base.num, 1);
  EXPECT_EQ(stream->time_base.den, 1000000);
  EXPECT_EQ(stream->duration, context->duration);
  played.channels = stream->codec->channels;
  played.sampleRate = stream->codec->sample_rate;
  played.bitsPerSample = stream->codec->bits_per_sample;
  played.duration = context->duration;
  for (;;) {
    AVPacket packet;
    packet_init(&packet);
    int size = input_read_packet(context, &packet);
    if (size < 0) {
      // Keeps the negative result that ended the loop; if the packet limit ended it instead, this
      // stays 0.
      played.afterEnd = size;
      break;
    }
    EXPECT_EQ(packet.stream_index, 0);
    // Tested before the new data is added, so a short packet is noticed only when another follows
    // it. The whole file comes as 13 full packets and a last one of 414 blocks, which is allowed.
    if (played.packets > 0 && played.pcm.size() % (10240u * blockAlign) != 0) played.packetsFull = false;
    played.pcm.insert(played.pcm.end(), packet.data, packet.data + size);
    ++played.packets;
    packet_release(&packet);
    // Keeps a demuxer that never reports an end from hanging the test; the longest play here needs
    // 14 packets.
    if (played.packets > 10000) break;
  }
  AVPacket again;
  packet_init(&again);
  // The end has to be lasting: a further read gives the same error and leaves the packet without
  // data.
  EXPECT_EQ(input_read_packet(context, &again), -5);
  EXPECT_EQ(again.data, nullptr);
  input_close(context);
  return played;
}

AVInputFormat CueFormat() {
  // Value-initialised, so callbacks not set below, such as read_seek, are null.
  AVInputFormat format{};
  format.name = "CUE";
  format.priv_data_size = cue_private_size();
  format.read_probe = cue_read_probe;
  format.read_header = cue_read_header;
  format.read_packet = cue_read_packet;
  format.read_close = cue_read_close;
  return format;
}

class Playback : public cue_test::SheetDirectory, public ::testing::WithParamInterface<Format> {
 protected:
  void SetUp() override {
    // Has to come first: it empties and creates the folder that Path and Write put their files in.
    SheetDirectory::SetUp();
    pcm_ = MakePcm(GetParam(), kFileBlocks);
    Encode(Path("album.ape"), GetParam(), pcm_);
    sheet_ = Write("album.cue", kSheet);
  }
  std::vector<uint8_t> pcm_;
  std::string sheet_;
};

// Duration in microseconds of a track as the demuxer gives it: CD frames
// of 13,333 us; the whole file's frames come from its length in ms.
// The whole file and the last track: the blocks the file holds (after the
// track's start), in whole CD frames at the file's rate; the others their
// length in the sheet.
int64_t ExpectedDuration(const Format& f, int32_t track) {
  // At 44,100 Hz the whole file is 133,534 * 75 / 44,100 = 227 whole frames, or 3,026,591 us.
  // Track 3 has 23,578 blocks, 40 frames, and track 2 has 187 - 75 = 112 frames.
  int64_t frames = 0;
  if (track == 0) frames = int64_t{kFileBlocks} * 75 / f.sampleRate;
  else if (track == 3) frames = (kFileBlocks - TrackStart(f, 2)) * 75 / f.sampleRate;
  else frames = kTrackStartFrames[track] - kTrackStartFrames[track - 1];
  return std::max<int64_t>(frames, 0) * 13333;
}

TEST_P(Playback, ThroughTheLibrary) {
  const Format& f = GetParam();
  for (int32_t track = 0; track <= 3; ++track) {
    SCOPED_TRACE("track " + std::to_string(track));
    cue::CueTrackStream stream;
    std::string error;
    // Asks for the whole file as "|0", while the framework test uses the bare sheet path, so both
    // spellings are covered.
    std::string address = sheet_ + "|" + std::to_string(track);
    ASSERT_EQ(cue::OpenCueTrackDecompressor(address.c_str(), &stream, &error), 0) << error;
    EXPECT_EQ(stream.channels, f.channels);
    EXPECT_EQ(stream.sampleRate, f.sampleRate);
    EXPECT_EQ(stream.bitsPerSample, f.bits);
    EXPECT_EQ(stream.blockAlign, f.BlockAlign());
    EXPECT_EQ(stream.durationMicroseconds, ExpectedDuration(f, track));
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(static_cast<size_t>(4096) * f.BlockAlign());
    for (;;) {
      // Read counts in blocks, not bytes, and may return fewer than asked for. An error ends the
      // loop just as the end does, and then shows up as missing bytes in the comparison.
      const int64_t blocks = stream.Read(buffer.data(), 4096);
      if (blocks <= 0) break;
      out.insert(out.end(), buffer.begin(), buffer.begin() + blocks * f.BlockAlign());
    }
    EXPECT_TRUE(out == Slice(pcm_, f, track)) << out.size() << " bytes against "
                                              << Slice(pcm_, f, track).size();
  }
}

TEST_P(Playback, ThroughTheFramework) {
  const Format& f = GetParam();
  AVInputFormat format = CueFormat();
  for (int32_t track = 0; track <= 3; ++track) {
    SCOPED_TRACE("track " + std::to_string(track));
    std::string address = track == 0 ? sheet_ : sheet_ + "|" + std::to_string(track);
    Played played = PlayThroughFramework(address, &format, f.BlockAlign());
    ASSERT_EQ(played.result, 0);
    EXPECT_EQ(played.channels, f.channels);
    EXPECT_EQ(played.sampleRate, f.sampleRate);
    EXPECT_EQ(played.bitsPerSample, f.bits);
    EXPECT_EQ(played.duration, ExpectedDuration(f, track));
    EXPECT_TRUE(played.packetsFull);
    EXPECT_TRUE(played.pcm == Slice(pcm_, f, track));
    EXPECT_EQ(played.afterEnd, -5);
  }
}

#ifndef _WIN32
// apetool decode 'SHEET.cue|N' writes the track's PCM behind a canonical
// header for the track.
TEST_P(Playback, ThroughApetoolDecode) {
  const Format& f = GetParam();
  for (int32_t track = 0; track <= 3; ++track) {
    SCOPED_TRACE("track " + std::to_string(track));
    const std::string out = Path("track.wav");
    // The quotes keep the shell from taking the "|" before the track number as a pipe.
    const std::string command = std::string("'") + APE_BINARY_DIR + "/bin/apetool' decode -q -f '" + sheet_ + "|" +
                                std::to_string(track) + "' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    FILE* file = std::fopen(out.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> wav;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) wav.insert(wav.end(), chunk, chunk + n);
    std::fclose(file);
    const std::vector<uint8_t> expected = Slice(pcm_, f, track);
    // Asserted first because the comparisons below read 44 + expected.size() bytes. Track 1 in
    // 8-bit mono at 22,050 Hz makes 22,094.
    ASSERT_EQ(wav.size(), 44 + expected.size());
    uint8_t header[44];
    ape::WaveFormatEx format;
    ape::FillWaveFormatEx(&format, f.sampleRate, f.bits, f.channels);
    // The data size in the expected header is the track's, not that of the whole album.
    ape::FillWaveHeader(header, static_cast<int32_t>(expected.size()), &format, 0);
    EXPECT_EQ(std::memcmp(wav.data(), header, 44), 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wav.begin() + 44));
  }
}
#endif

// All three rates are multiples of 75 (588, 294 and 640 blocks a frame), so the track starts are
// exact block numbers.
INSTANTIATE_TEST_SUITE_P(CuePlayback, Playback,
                         ::testing::Values(Format{44100, 16, 2}, Format{22050, 8, 1},
                                           Format{48000, 24, 2}),
                         [](const auto& p) {
                           // GoogleTest wants unique names of letters and digits here; the first
                           // is 16Bit2Ch44100.
                           return std::to_string(p.param.bits) + "Bit" +
                                  std::to_string(p.param.channels) + "Ch" +
                                  std::to_string(p.param.sampleRate);
                         });

class PlaybackOddHeader : public cue_test::SheetDirectory {};

// A stored WAV header longer than the canonical 44 bytes (an 18-byte fmt
// chunk): the stream's format then comes from the file itself.
TEST_F(PlaybackOddHeader, WholeFileTakesTheFormatFromTheFile) {
  Format f{44100, 16, 2};
  std::vector<uint8_t> pcm = MakePcm(f, 20000);
  std::vector<uint8_t> header(46, 0);
  // Stores the low bytes of value, lowest first, as RIFF fields require.
  auto put = [&](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  std::memcpy(&header[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 46 - 8 + 80,000 = 80,038.
  put(4, static_cast<uint32_t>(38 + pcm.size()), 4);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  // An 18-byte chunk body starting at 20 ends at 38, which is where "data" goes; the two extra
  // bytes at 36 are the zero extension size.
  put(16, 18, 4);
  put(20, 1, 2);
  put(22, 2, 2);
  put(24, 44100, 4);
  put(28, 44100 * 4, 4);
  put(32, 4, 2);
  put(34, 16, 2);
  put(36, 0, 2);
  std::memcpy(&header[38], "data", 4);
  put(42, static_cast<uint32_t>(pcm.size()), 4);
  Encode(Path("album.ape"), f, pcm, header);
  std::string sheet = Write("album.cue", "FILE \"album.ape\" APE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  AVInputFormat format = CueFormat();
  Played played = PlayThroughFramework(sheet + "|0", &format, f.BlockAlign());
  ASSERT_EQ(played.result, 0);
  EXPECT_EQ(played.channels, 2);
  EXPECT_EQ(played.sampleRate, 44100);
  EXPECT_EQ(played.bitsPerSample, 16);
  EXPECT_TRUE(played.pcm == pcm);
}

#if defined(APE_PLUGIN_PATH) && !defined(_WIN32)
class PluginPlayback : public cue_test::SheetDirectory {};

// The host's way: the module registers "CUE" and the framework opens an
// address whose name ends in .cue with it.
TEST_F(PluginPlayback, TrackOfASheet) {
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL keeps
  // the module's symbols from being used to resolve those of libraries loaded later.
  void* module = dlopen(APE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto open = reinterpret_cast<PluginOpenFunction>(dlsym(module, PLUGIN_ENTRY_NAME));
  ASSERT_NE(open, nullptr);
  PluginCallback slot = nullptr;
  // Must run before the lookup and the playback below, which depend on the format it registers.
  ASSERT_EQ(open(&slot), 0);
  ASSERT_NE(find_input_format("CUE"), nullptr);

  Format f{44100, 16, 2};
  std::vector<uint8_t> pcm = MakePcm(f, kFileBlocks);
  Encode(Path("album.ape"), f, pcm);
  std::string sheet = Write("Album.CUE", kSheet);
  // The null format makes the framework pick the demuxer itself, here from a name with its
  // extension in upper case and "|2" after it.
  Played played = PlayThroughFramework(sheet + "|2", nullptr, f.BlockAlign());
  ASSERT_EQ(played.result, 0);
  EXPECT_TRUE(played.pcm == Slice(pcm, f, 2));
  EXPECT_EQ(played.duration, ExpectedDuration(f, 2));
  // Modules stay loaded, as with the host: registrations are never undone.
}
#endif

}  // namespace
