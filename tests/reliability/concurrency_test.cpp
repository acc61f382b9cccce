// Independent decoders on independent files decode correctly side by side
// on many threads (both decoders, directly and through the plug-in), and
// CUE sheets loaded from several threads at once each come out whole: the
// loader's process-wide slot is taken in turns. Built under ThreadSanitizer
// by scripts/test.d/tsan.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ape/codec/ape_decode.h"
#include "ape/common/decompressor.h"
#include "ape/container/ape_info.h"
#include "ape/container/text_convert.h"
#include "ape/factory/decoder_factory.h"
#include "cue/cue_sheet.h"
#include "framework/format.h"
#include "player/player.h"
#include "legacy_file_writer.h"
#include "test_signals.h"
#include "tests/codec/codec_test_support.h"

namespace {

constexpr int kThreads = 8;

struct TestFile {
  std::string path;
  std::vector<uint8_t> pcm;
  int32_t blockAlign;
};

// Files of our encoder (3930 to 3990) and of the legacy writer (3100 to
// 3920), a few frames or a few thousand blocks each.
std::vector<TestFile> MakeFiles(const ape::test::TempDir& dir) {
  std::vector<TestFile> files;
  struct Encoded {
    int32_t version, level, bits, channels, blocksPerFrame;
  };
  for (const Encoded& e : {Encoded{3990, 2000, 16, 2, 8192}, Encoded{3990, 5000, 24, 2, 4096},
                           Encoded{3980, 3000, 8, 1, 4096}, Encoded{3950, 4000, 16, 2, 0},
                           Encoded{3930, 1000, 16, 1, 0}}) {
    TestFile f;
    f.path = dir.Path("enc" + std::to_string(e.version) + "_" + std::to_string(e.level) + ".ape");
    f.pcm = ape::test::MakePcm(ape::test::Signal::Music, e.bits, e.channels, 20000,
                               static_cast<uint32_t>(e.version + e.level));
    f.blockAlign = e.bits / 8 * e.channels;
    ape::EncoderOptions options;
    options.version = e.version;
    options.compressionLevel = e.level;
    options.blocksPerFrame = e.blocksPerFrame;
    EXPECT_EQ(ape::test::EncodeFile(f.path, f.pcm, ape::test::PcmFormat(e.bits, e.channels), options), 0);
    files.push_back(std::move(f));
  }
  struct Legacy {
    int32_t version, level, bits, channels;
  };
  for (const Legacy& l : {Legacy{3100, 1000, 16, 2}, Legacy{3700, 3000, 8, 1}, Legacy{3830, 4000, 16, 2},
                          Legacy{3890, 2000, 24, 1}, Legacy{3920, 3000, 16, 2}}) {
    legacy_test::LegacyFileOptions legacy;
    legacy.version = l.version;
    legacy.level = l.level;
    legacy.bits = l.bits;
    legacy.channels = l.channels;
    legacy.samples = legacy_test::Synthetic(12000, l.channels, l.bits, static_cast<uint32_t>(l.version));
    const legacy_test::LegacyFile built = legacy_test::BuildLegacyFile(legacy);
    TestFile f;
    f.path = dir.Path("legacy" + std::to_string(l.version) + ".ape");
    ape::test::WriteFileBytes(f.path, built.bytes);
    f.pcm = built.pcm;
    f.blockAlign = built.blockAlign;
    files.push_back(std::move(f));
  }
  return files;
}

// Decodes the file whole, then from a seek, through its own ApeInfo and
// decoder; returns the number of mismatches.
int DecodeAndCompare(const TestFile& f, int32_t seekBlock) {
  int mismatches = 0;
  int32_t error = 0;
  auto* info = new ape::ApeInfo(&error, ape::Utf8ToWide(f.path.c_str()).get());
  if (error != 0) {
    delete info;
    return 1;
  }
  ape::Decompressor* d = ape::CreateDecompressor(info, -1, -1, &error);
  if (d == nullptr) {
    if (error == 0) delete info;
    return 1;
  }
  std::vector<uint8_t> out;
  std::vector<uint8_t> chunk(size_t(1000) * f.blockAlign);
  int32_t got = 0;
  do {
    if (d->GetData(chunk.data(), 1000, &got) != 0) ++mismatches;
    out.insert(out.end(), chunk.begin(), chunk.begin() + got * f.blockAlign);
  } while (got > 0);
  if (out != f.pcm) ++mismatches;
  if (d->Seek(seekBlock) != 0 || d->GetData(chunk.data(), 1000, &got) != 0 ||
      std::memcmp(chunk.data(), f.pcm.data() + size_t(seekBlock) * f.blockAlign, size_t(got) * f.blockAlign) != 0) {
    ++mismatches;
  }
  delete d;
  return mismatches;
}

TEST(Concurrency, IndependentDecodersOnManyThreads) {
  ape::test::TempDir dir;
  const std::vector<TestFile> files = MakeFiles(dir);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < files.size(); ++i) {
        const TestFile& f = files[(i + size_t(t)) % files.size()];
        const int32_t blocks = static_cast<int32_t>(f.pcm.size() / size_t(f.blockAlign));
        mismatches += DecodeAndCompare(f, (blocks / kThreads) * t + 7);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// The whole-file job spreads frames over threads, each with its own
// decoder; its output is the original WAV file, frame for frame, also with
// a damaged frame (silence, reported) in the middle.
TEST(Concurrency, WholeFileDecodeOnManyThreads) {
  ape::test::TempDir dir;
  const auto pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 40 * 1024, 5);
  ape::EncoderOptions options;
  options.blocksPerFrame = 1024;
  const std::string path = dir.Path("many_frames.ape");
  ASSERT_EQ(ape::test::EncodeFile(path, pcm, ape::test::PcmFormat(16, 2), options), 0);
  // A copy with one byte of frame 20's data changed.
  std::vector<uint8_t> damaged = ape::test::ReadFileBytes(path);
  int32_t error = 0;
  {
    ape::ApeInfo info(&error, ape::Utf8ToWide(path.c_str()).get());
    ASSERT_EQ(error, 0);
    damaged[static_cast<size_t>(info.GetInfo(ape::InfoId::SeekByte, 20)) + 40] ^= 0x5A;
  }
  const std::string damagedPath = dir.Path("damaged.ape");
  ape::test::WriteFileBytes(damagedPath, damaged);

  for (const std::string& input : {path, damagedPath}) {
    const std::string one = dir.Path("one.wav");
    const std::string many = dir.Path("many.wav");
    const ape::JobResult single = ape::DecodeApeFile(input.c_str(), one.c_str(), {1, true});
    const ape::JobResult threaded = ape::DecodeApeFile(input.c_str(), many.c_str(), {kThreads, true});
    EXPECT_EQ(threaded.status, single.status) << input;
    EXPECT_EQ(threaded.failedFrames, single.failedFrames) << input;
    EXPECT_EQ(ape::test::ReadFileBytes(many), ape::test::ReadFileBytes(one)) << input;
    if (input == path) {
      EXPECT_EQ(single.status, ape::kJobOk);
      const auto wav = ape::test::ReadFileBytes(many);
      ASSERT_GE(wav.size(), pcm.size());
      EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.end() - static_cast<long>(pcm.size())));
    } else {
      EXPECT_EQ(single.failedFrames, std::vector<int32_t>{20});
    }
  }
}

void LoadPlugin() {
  static const bool loaded = [] {
    std::string error;
    EXPECT_EQ(player::LoadPluginModule(APE_PLUGIN_PATH, &error), 0) << error;
    return true;
  }();
  (void)loaded;
}

// All packets of an address opened through the framework.
std::vector<uint8_t> Play(const std::string& address, int* result) {
  std::vector<uint8_t> out;
  AVFormatParameters parameters{};
  AVFormatContext* context = nullptr;
  *result = input_open(&context, address.c_str(), nullptr, &parameters);
  if (*result != 0) return out;
  for (;;) {
    AVPacket packet;
    packet_init(&packet);
    if (input_read_packet(context, &packet) < 0) break;
    out.insert(out.end(), packet.data, packet.data + packet.size);
    packet_release(&packet);
  }
  input_close(context);
  return out;
}

TEST(Concurrency, PlugInInputsOnManyThreads) {
  LoadPlugin();
  ape::test::TempDir dir;
  std::vector<TestFile> files = MakeFiles(dir);
  files.resize(5);  // the APE input plays 3930 and later
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < files.size(); ++i) {
        const TestFile& f = files[(i + size_t(t)) % files.size()];
        int result = 0;
        if (Play(f.path, &result) != f.pcm || result != 0) ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// Each thread loads its own sheet over and over, holding the sheet lock
// across the load and the reading as the API asks, and finds its own
// titles and track count every time.
TEST(Concurrency, CueSheetsLoadedOnSeveralThreads) {
  ape::test::TempDir dir;
  std::vector<std::string> sheets;
  for (int t = 0; t < kThreads; ++t) {
    std::string text = "TITLE \"sheet" + std::to_string(t) + "\"\nFILE \"f" + std::to_string(t) + ".ape\" WAVE\n";
    for (int track = 1; track <= t + 2; ++track) {
      text += "TRACK " + std::to_string(track) + " AUDIO\nTITLE \"s" + std::to_string(t) + "t" +
              std::to_string(track) + "\"\nINDEX 01 00:" + std::to_string(10 + track) + ":00\n";
    }
    sheets.push_back(dir.Path("s" + std::to_string(t) + ".cue"));
    ape::test::WriteFileBytes(sheets.back(), std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round) {
        auto lock = cue::LockCueSheets();
        if (cue::LoadCueSheet(sheets[size_t(t)].c_str()) != cue::kCueLoaded) {
          ++wrong;
          continue;
        }
        const cue::CueSheet* sheet = cue::CurrentCueSheet();
        const std::string own = "s" + std::to_string(t) + "t";
        if (sheet == nullptr || std::string(sheet->title) != "sheet" + std::to_string(t) ||
            sheet->trackCount != uint32_t(t + 2) ||
            std::string(sheet->tracks[t + 1].title) != own + std::to_string(t + 2) ||
            std::string(sheet->fileName) != "f" + std::to_string(t) + ".ape") {
          ++wrong;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  cue::FreeCueSheet();
  EXPECT_EQ(wrong.load(), 0);
}

// CUE tracks opened through the plug-in on several threads at once: each
// delivers its own block range of its own file.
TEST(Concurrency, CueTracksThroughThePlugInOnSeveralThreads) {
  LoadPlugin();
  ape::test::TempDir dir;
  struct Sheet {
    std::string path;
    std::vector<uint8_t> pcm;
  };
  std::vector<Sheet> sheets;
  for (int s = 0; s < 3; ++s) {
    Sheet sheet;
    const std::string audio = dir.Path("a" + std::to_string(s) + ".ape");
    sheet.pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 3 * 44100, static_cast<uint32_t>(s + 1));
    ape::EncoderOptions options;
    options.blocksPerFrame = 16384;
    EXPECT_EQ(ape::test::EncodeFile(audio, sheet.pcm, ape::test::PcmFormat(16, 2), options), 0);
    // Track 1: the first second; track 2: the rest.
    // Names in a sheet are relative to the sheet's folder.
    const std::string text = "FILE \"a" + std::to_string(s) + ".ape\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                             "TRACK 02 AUDIO\nINDEX 01 00:01:00\n";
    sheet.path = dir.Path("c" + std::to_string(s) + ".cue");
    ape::test::WriteFileBytes(sheet.path, std::vector<uint8_t>(text.begin(), text.end()));
    sheets.push_back(std::move(sheet));
  }
  const size_t second = 44100 * 4;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        const Sheet& sheet = sheets[size_t(t + round) % sheets.size()];
        const int track = 1 + (t + round) % 2;
        int result = 0;
        const std::vector<uint8_t> got = Play(sheet.path + "|" + std::to_string(track), &result);
        const std::vector<uint8_t> expected =
            track == 1 ? std::vector<uint8_t>(sheet.pcm.begin(), sheet.pcm.begin() + long(second))
                       : std::vector<uint8_t>(sheet.pcm.begin() + long(second), sheet.pcm.end());
        if (result != 0 || got != expected) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
