// A WAV file's chunks besides its samples (bext, LIST, chunks after the
// samples) through FLAC, kept the way `flac --keep-foreign-metadata` keeps
// them: WAV -> APE -> FLAC -> APE -> WAV gives the same file, `flac`
// restores the WAV file from our FLAC file, and we restore it from flac's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ape/codec/wav_reader.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

const std::string kTool = std::string(APE_BINARY_DIR) + "/bin/apetool";
const std::string kSamples = "/usr/share/sonic-pi/samples/";

using Bytes = std::vector<uint8_t>;

Bytes Le(uint32_t v, int bytes) {
  Bytes out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Chunk(const std::string& id, const Bytes& body) {
  Bytes out = Text(id) + Le(static_cast<uint32_t>(body.size()), 4) + body;
  if (body.size() % 2 != 0) out.push_back(0);
  return out;
}

struct Recording {
  WaveFormatEx format{};
  Bytes pcm;
};

// The samples of a recording as `flac -d` gives them.
Recording Decoded(const TempDir& dir, const std::string& sample) {
  Recording r;
  const ShellRun run = RunShell(dir, "flac -s -d -f -o ref.wav " + kSamples + sample);
  EXPECT_EQ(run.status, 0) << run.err;
  const Bytes bytes = ReadFileBytes(dir.Path("ref.wav"));
  size_t at = 0;
  WavStream wav;
  EXPECT_EQ(ReadWavHeader(
                [&](void* out, size_t n) {
                  const size_t give = std::min(n, bytes.size() - at);
                  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), give, static_cast<uint8_t*>(out));
                  at += give;
                  return give;
                },
                &wav),
            "");
  r.format = wav.format;
  r.pcm.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return r;
}

Bytes FmtChunk(const WaveFormatEx& f, bool extensible) {
  Bytes body = Le(extensible ? 0xFFFE : 1, 2) + Le(f.nChannels, 2) + Le(f.nSamplesPerSec, 4) +
               Le(f.nAvgBytesPerSec, 4) + Le(f.nBlockAlign, 2) + Le(f.wBitsPerSample, 2);
  if (extensible) {
    // cbSize, valid bits, channel mask, the PCM sub-format GUID.
    body = body + Le(22, 2) + Le(f.wBitsPerSample, 2) + Le(f.nChannels == 2 ? 3 : 4, 4) +
           Bytes{1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  }
  return Chunk("fmt ", body);
}

// A WAV file: the chunks before the samples, the first `blocks` of the
// recording, the chunks after.
Bytes Wav(const Recording& r, bool extensible, const Bytes& before, size_t blocks, const Bytes& after) {
  const size_t bytes = std::min(r.pcm.size(), blocks * r.format.nBlockAlign);
  EXPECT_EQ(bytes, blocks * r.format.nBlockAlign) << "the recording is shorter";
  const Bytes pcm(r.pcm.begin(), r.pcm.begin() + static_cast<std::ptrdiff_t>(bytes));
  const Bytes body = Text("WAVE") + FmtChunk(r.format, extensible) + before + Chunk("data", pcm) + after;
  return Text("RIFF") + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

class ForeignChunks : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"flac", "metaflac"}) {
      if (RunShell(dir_, std::string("command -v ") + tool).status != 0) GTEST_SKIP() << tool << " is not installed";
    }
    if (!FileExists(kSamples + "loop_amen.flac")) GTEST_SKIP() << "the sonic-pi samples are not installed";
  }
  void Must(const std::string& command) {
    const ShellRun run = RunShell(dir_, command);
    ASSERT_EQ(run.status, 0) << command << "\n" << run.err;
  }
  int ApplicationBlocks(const std::string& flac) {
    const ShellRun run = RunShell(dir_, "metaflac --list --block-type=APPLICATION " + flac + " | grep -c 'application ID: 72696666'");
    return std::stoi(run.out.empty() ? "0" : run.out);
  }
  TempDir dir_;
};

TEST_F(ForeignChunks, WavThroughFlacAndBackIsByteExact) {
  const Recording stereo16 = Decoded(dir_, "loop_amen.flac");
  const Recording mono24 = Decoded(dir_, "misc_burp.flac");
  const Recording stereo24 = Decoded(dir_, "perc_swash.flac");
  Bytes bextBody = Text("Description of the take") + Bytes(256 - 23, 0) + Text("apetool") + Bytes(602 - 263, 0);
  const Bytes bext = Chunk("bext", bextBody);
  const Bytes list = Chunk("LIST", Text("INFO") + Chunk("INAM", Text("Amen")) + Chunk("IART", Text("Drums")));
  const Bytes oddList = Chunk("LIST", Text("INFO") + Chunk("ICMT", Text("odd")));  // 4 + 12 + 1: a pad byte
  const Bytes cue = Chunk("cue ", Le(1, 4) + Le(1, 4) + Le(0, 4) + Text("data") + Le(0, 4) + Le(0, 4) + Le(4410, 4));
  const struct {
    const char* label;
    Bytes wav;
    int riffBlocks;  // in our FLAC file: none for a WAV file a canonical header gives back
  } cases[] = {
      {"bext, LIST and a trailing chunk", Wav(stereo16, false, bext + list, 60000, Chunk("junk", Text("tail"))), 6},
      {"odd data with its pad byte, odd LIST", Wav(mono24, false, oddList, 20001, cue + oddList), 6},
      {"odd data with its pad byte, nothing after", Wav(mono24, false, list, 20001, {}), 4},
      {"extensible fmt, chunks after only", Wav(stereo24, true, {}, 14000, list + Chunk("id3 ", Text("ID3v"))), 5},
      {"canonical", Wav(stereo16, false, {}, 50000, {}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFileBytes(dir_.Path("in.wav"), c.wav);
    Must(kTool + " encode -q -f in.wav -o in.ape");
    Must(kTool + " decode -q -f in.ape -o ours.flac");
    EXPECT_EQ(ApplicationBlocks("ours.flac"), c.riffBlocks);
    Must(kTool + " encode -q -f ours.flac -o again.ape");
    Must(kTool + " decode -q -f again.ape -o back.wav");
    EXPECT_TRUE(ReadFileBytes(dir_.Path("back.wav")) == c.wav) << "WAV -> APE -> FLAC -> APE -> WAV";
    // We read flac's: its FLAC file becomes an APE file of the whole WAV file.
    Must("flac -s -f --keep-foreign-metadata in.wav -o theirs.flac 2>/dev/null");
    Must(kTool + " encode -q -f theirs.flac -o theirs.ape");
    Must(kTool + " decode -q -f theirs.ape -o theirs.wav");
    EXPECT_TRUE(ReadFileBytes(dir_.Path("theirs.wav")) == c.wav) << "flac --keep-foreign-metadata -> APE -> WAV";
    // flac reads our blocks as it reads its own (it writes a fmt chunk of
    // its own for more than 16 bits); a FLAC file without them it decodes
    // to its canonical header.
    const std::string keep = c.riffBlocks > 0 ? "--keep-foreign-metadata " : "";
    Must("flac -s -f -d " + keep + "ours.flac -o flac-ours.wav 2>/dev/null");
    Must("flac -s -f -d " + keep + "theirs.flac -o flac-theirs.wav 2>/dev/null");
    EXPECT_TRUE(ReadFileBytes(dir_.Path("flac-ours.wav")) == ReadFileBytes(dir_.Path("flac-theirs.wav")))
        << "flac -d of our FLAC file and of flac's";
    if (c.wav[20] == 1 && c.wav[34] == 16) {
      EXPECT_TRUE(ReadFileBytes(dir_.Path("flac-ours.wav")) == c.wav) << "flac -d of our FLAC file";
    }
    Must(kTool + " verify -q theirs.ape again.ape");
  }
}

// What the blocks cannot hold is said, and the samples still go through.
TEST_F(ForeignChunks, WhatCannotBeKeptIsSaid) {
  const Recording stereo16 = Decoded(dir_, "loop_amen.flac");
  // An ID3v1 tag after the samples is no chunk.
  const Bytes wav = Wav(stereo16, false, {}, 20000, Text("TAGSong") + Bytes(121, ' '));
  WriteFileBytes(dir_.Path("tagged.wav"), wav);
  Must(kTool + " encode -q tagged.wav");
  ShellRun run = RunShell(dir_, kTool + " decode -q tagged.ape -o tagged.flac");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "apetool decode: tagged.ape: the WAV file's chunks are not kept in the FLAC file: the bytes "
                     "after the samples are no RIFF chunks\n");
  EXPECT_EQ(ApplicationBlocks("tagged.flac"), 0);
  Must("flac -s -d -f tagged.flac -o plain.wav");
  const Bytes plain = ReadFileBytes(dir_.Path("plain.wav"));
  ASSERT_EQ(plain.size(), 44 + 20000u * 4);
  EXPECT_TRUE(Bytes(plain.begin() + 44, plain.end()) == Bytes(stereo16.pcm.begin(), stereo16.pcm.begin() + 80000));

  // A FLAC file whose blocks lack the data chunk's: a canonical header.
  const Bytes chunked = Wav(stereo16, false, Chunk("bext", Bytes(602, 1)), 20000, {});
  WriteFileBytes(dir_.Path("chunked.wav"), chunked);
  Must("flac -s -f --keep-foreign-metadata chunked.wav -o broken.flac 2>/dev/null");
  // Blocks 3.. are the riff blocks (RIFF, fmt, bext, data): the data chunk's goes.
  Must("metaflac --remove --block-number=6 broken.flac");
  ASSERT_EQ(ApplicationBlocks("broken.flac"), 3);
  run = RunShell(dir_, kTool + " encode -q broken.flac");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("the WAV chunks kept in the FLAC file are left out (its riff blocks hold no data chunk)"),
            std::string::npos)
      << run.err;
  Must(kTool + " decode -q broken.ape -o broken.wav");
  const Bytes back = ReadFileBytes(dir_.Path("broken.wav"));
  ASSERT_EQ(back.size(), 44 + 20000u * 4);
  EXPECT_TRUE(Bytes(back.begin() + 44, back.end()) == Bytes(stereo16.pcm.begin(), stereo16.pcm.begin() + 80000));
}

}  // namespace
}  // namespace ape::test
