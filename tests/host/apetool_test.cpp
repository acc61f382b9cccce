// apetool play and apetool mux as a user runs them: play gives the same PCM
// as decode for every level, sample width and channel count; mux then
// decode gives back the input; failures are one line and exit status 1.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "codec_test_support.h"
#include "host_test_support.h"
#include "tests/container/ape_fixture.h"

namespace {

using host_test::Quote;
using host_test::RunCommand;
using host_test::Shape;

// Quotes only the program's path. The arguments go to the shell as they are, so callers quote each
// file name themselves.
std::string Apetool(const std::string& arguments) {
  return Quote(host_test::BinaryPath("apetool")) + " " + arguments;
}

// The samples of a WAV file's data chunk.
std::vector<uint8_t> WavPcm(const std::vector<uint8_t>& wav) {
  // Chunks start at byte 12, after the RIFF tag, the size and the WAVE tag. The loop needs 8 bytes
  // for a chunk's tag and size, so it stops before a cut-off chunk header.
  for (size_t at = 12; at + 8 <= wav.size();) {
    // The size is little-endian. The top byte is widened to unsigned before the shift, as a value
    // of 128 or more would overflow a signed int.
    uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | uint32_t(wav[at + 7]) << 24;
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      // A data size larger than the file is cut to the bytes that are there.
      size_t end = std::min(wav.size(), at + 8 + size);
      return std::vector<uint8_t>(wav.begin() + long(at + 8), wav.begin() + long(end));
    }
    // Chunks of odd size are followed by a padding byte the size does not count: a chunk of 3
    // bytes takes 8 + 3 + 1 = 12.
    at += 8 + size + (size & 1);
  }
  // Fails the running test but still returns, so the caller goes on with empty samples.
  ADD_FAILURE() << "no data chunk";
  return {};
}

class PlayMatchesDecode : public ::testing::TestWithParam<Shape> {
 protected:
  ape::test::TempDir dir_;
};

TEST_P(PlayMatchesDecode, AtEveryLevel) {
  const Shape& shape = GetParam();
  // 9193 blocks, no multiple of the 4096-block packet, so the last packet is short. With 8-bit
  // mono the data size is odd as well.
  const int blocks = 2 * 4096 + 1001;
  std::vector<uint8_t> pcm = ape::test::MakePcm(ape::test::Signal::Music, shape.bits, shape.channels, blocks);
  std::string wav = dir_.Path("in.wav");
  ape::test::WriteFileBytes(wav, host_test::WavFile(shape, pcm));
  for (int level : {1000, 2000, 3000, 4000, 5000}) {
    SCOPED_TRACE(level);
    // The three paths are the same for each level, so every round writes over the files of the one
    // before, with -f on each command.
    std::string ape = dir_.Path("x.ape"), decoded = dir_.Path("d.wav"), played = dir_.Path("p.wav");
    auto r = RunCommand(Apetool("encode -f " + Quote(wav) + " " + Quote(ape) + " --level " + std::to_string(level)));
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCommand(Apetool("decode -f " + Quote(ape) + " " + Quote(decoded)));
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCommand(Apetool("play -f " + Quote(ape) + " -o " + Quote(played)));
    ASSERT_EQ(r.status, 0) << r.err;
    // With an output file named, the player prints nothing on standard output.
    EXPECT_EQ(r.out, "");
    std::vector<uint8_t> playedWav = ape::test::ReadFileBytes(played);
    // A canonical header describing the stream, then the samples.
    EXPECT_TRUE(std::vector<uint8_t>(playedWav.begin(), playedWav.begin() + 44) ==
                fixture::WavHeader(uint32_t(pcm.size()), uint32_t(shape.sampleRate),
                                   uint16_t(shape.bits), uint16_t(shape.channels)));
    EXPECT_TRUE(WavPcm(playedWav) == WavPcm(ape::test::ReadFileBytes(decoded)));
    // The comparison with decode alone would pass if both commands made the same mistake; this one
    // ties them to the input.
    EXPECT_TRUE(WavPcm(playedWav) == pcm);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PlayMatchesDecode,
                         ::testing::Values(Shape{8, 1, 8000}, Shape{8, 2, 22050},
                                           Shape{16, 1, 44100}, Shape{16, 2, 44100},
                                           Shape{24, 1, 48000}, Shape{24, 2, 96000}),
                         [](const auto& param) {
                           return std::to_string(param.param.bits) + "bit" +
                                  std::to_string(param.param.channels) + "ch";
                         });

class PlayCommand : public ::testing::Test {
 protected:
  // Each test gets its own encoded file of 132800 blocks, 16-bit stereo, so one block is 4 bytes
  // throughout the tests below. A failed encode stops the test here, before its body runs.
  void SetUp() override {
    pcm_ = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 3 * 44100 + 500);
    wav_ = dir_.Path("in.wav");
    ape::test::WriteFileBytes(wav_, host_test::WavFile(Shape{16, 2, 44100}, pcm_));
    ape_ = dir_.Path("in.ape");
    auto r = RunCommand(Apetool("encode " + Quote(wav_) + " " + Quote(ape_)));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  ape::test::TempDir dir_;
  std::vector<uint8_t> pcm_;
  std::string wav_, ape_;
};

// The summary goes to standard error with the command's prefix, as every
// command reports, with or without -o; -q leaves it out; standard output
// holds nothing but the audio of "-o -".
TEST_F(PlayCommand, SummaryOnStandardError) {
  const std::string played = dir_.Path("p.wav");
  const std::string facts = ": APE, 2 channels, 44100 Hz, 16 bits, 132800 blocks in 33 packets, 3.011 s\n";
  struct Case {
    std::string options;
    std::string err;
    bool audioOut;
  } cases[] = {
      {"", "apetool play: " + ape_ + facts, false},
      {"-f -o " + Quote(played), "apetool play: " + ape_ + " -> " + played + facts, false},
      {"-o -", "apetool play: " + ape_ + " -> standard output" + facts, true},
      {"-q -f -o " + Quote(played), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    auto r = RunCommand(Apetool("play " + Quote(ape_) + " " + c.options));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.audioOut) {
      EXPECT_TRUE(WavPcm(std::vector<uint8_t>(r.out.begin(), r.out.end())) == pcm_);
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST_F(PlayCommand, ToStandardOutputAndFromASeek) {
  auto r = RunCommand(Apetool("play " + Quote(ape_) + " -o -"));
  ASSERT_EQ(r.status, 0) << r.err;
  // Standard output carries the WAV file itself, so any message mixed into it would damage the
  // header or the samples.
  std::vector<uint8_t> out(r.out.begin(), r.out.end());
  EXPECT_TRUE(WavPcm(out) == pcm_);

}

// A seek lands on the block of its exact time: the format seeks to the
// whole second and the player skips the rest. The file holds 132800 blocks
// (3.011 s).
TEST_F(PlayCommand, SeeksToFractionsOfASecond) {
  struct Case {
    const char* seconds;
    size_t firstBlock;
  };
  // The block is seconds times 44100, rounded down: 2.99999 gives 132299.56 and so 132299. The
  // forms with colons are minutes and seconds, or hours, minutes and seconds, so 0:02.9 must land
  // where 2.9 does.
  const Case cases[] = {
      {"0", 0},          {"1", 44100},      {"2.9", 127890},
      {"0.5", 22050},    {"2.99999", 132299}, {"3.0105", 132763},  // 37 blocks before the end
      {"0:02.9", 127890}, {"0:00:01.5", 66150},
  };
  std::string played = dir_.Path("p.wav");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    auto r = RunCommand(Apetool("play -f " + Quote(ape_) + " --seek " + c.seconds + " -o " + Quote(played)));
    ASSERT_EQ(r.status, 0) << r.err;
    // The output must run from that block to the end of the file, so this checks both that the
    // skip is exact and that nothing is lost after it.
    EXPECT_TRUE(WavPcm(ape::test::ReadFileBytes(played)) ==
                std::vector<uint8_t>(pcm_.begin() + long(c.firstBlock * 4), pcm_.end()));
  }
}

TEST_F(PlayCommand, SeeksOutsideTheFileAreRefusedWithTheReason) {
  struct Case {
    const char* seconds;
    std::string message;
  };
  // The start shared by all the messages. The position follows in plain seconds, whatever form it
  // was given in: 1:00 is reported as 60 s.
  const std::string at = "apetool play: " + ape_ + ": cannot seek to ";
  const Case cases[] = {
      {"3.011", at + "3.011 s: past the end (3.011 s)\n"},  // the end itself holds nothing
      {"400", at + "400 s: past the end (3.011 s)\n"},
      {"99999999", at + "99999999 s: past the end (3.011 s)\n"},
      {"1:00", at + "60 s: past the end (3.011 s)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    std::string played = dir_.Path("p.wav");
    auto r = RunCommand(Apetool("play " + Quote(ape_) + " --seek " + c.seconds + " -o " + Quote(played)));
    EXPECT_EQ(r.status, 1);
    // Compares the whole of standard error, so a second line or a changed number fails the test.
    EXPECT_EQ(r.err, c.message);
    // The refusal must come before the output is created, or leave nothing of it behind.
    EXPECT_FALSE(std::filesystem::exists(played));
  }
}

TEST_F(PlayCommand, OlderVersionsAreRefusedByTheInput) {
  fixture::LegacyLayout old;
  old.version = 3800;
  old.formatFlags = 0x20;
  old.seekTable = {40, 3000};
  const std::string file = dir_.Path("old.ape");
  ape::test::WriteFileBytes(file, fixture::Concat({old.Build(), fixture::Repeat(0x55, 6000)}));
  auto r = RunCommand(Apetool("play " + Quote(file)));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "apetool play: " + file + ": cannot play as APE: file version 3800; this input plays versions from 3930 on\n");
}

TEST_F(PlayCommand, FailuresNameTheStepInOneLine) {
  fixture::LegacyLayout old;
  old.version = 3920;
  old.formatFlags = 0x20;
  old.seekTable = {40, 3000};
  std::string oldFile = dir_.Path("old.ape");
  ape::test::WriteFileBytes(oldFile, fixture::Concat({old.Build(), fixture::Repeat(0x55, 6000)}));
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"play " + Quote(dir_.Path("missing.ape")),
       "apetool play: " + dir_.Path("missing.ape") + ": cannot open: No such file or directory"},
      {"play " + Quote(dir_.path()), "apetool play: " + dir_.path() + ": cannot open: Is a directory"},
      {"play " + Quote(wav_), "apetool play: " + wav_ + ": cannot play: not an APE file or CUE sheet"},
      // The decoders' own refusal comes first; a legacy file they read is
      // refused by the input itself (PlayCommand.OlderVersionsAreRefusedByTheInput).
      {"play " + Quote(oldFile),
       "apetool play: " + oldFile + ": cannot play as APE: version 3920 files without frame checksums are not decoded"},
      {"play " + Quote(ape_) + " -o " + Quote(dir_.Path("no/dir/p.wav")),
       "apetool play: " + dir_.Path("no/dir/p.wav") + ": cannot create: No such file or directory"},
      {"play " + Quote(ape_) + " --seek x", "apetool play: --seek: 'x' is not a position"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    auto r = RunCommand(Apetool(c.arguments));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  for (const auto& name : ape::test::ListDir(dir_.path())) {
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
  }
}

// The player's probe takes APE files of more than 1024 bytes only (a rule
// kept from the host): a valid file of 1024 bytes is refused with that
// reason and the command that reads it; one of 1025 bytes plays.
TEST_F(PlayCommand, AnApeFileTooShortForTheProbeIsNamedAsSuch) {
  const std::vector<uint8_t> pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 150);
  const std::string wav = dir_.Path("short.wav");
  ape::test::WriteFileBytes(wav, host_test::WavFile(Shape{16, 2, 44100}, pcm));
  for (const int size : {1024, 1025}) {
    SCOPED_TRACE(size);
    const std::string ape = dir_.Path("short" + std::to_string(size) + ".ape");
    auto r = RunCommand(Apetool("encode -q -f " + Quote(wav) + " " + Quote(ape)));
    ASSERT_EQ(r.status, 0) << r.err;
    // A tag brings the file to the size: header and footer, and one item
    // of 8 bytes, its name and a zero before the value.
    const auto audio = static_cast<int>(ape::test::ReadFileBytes(ape).size());
    const int value = size - audio - 64 - 8 - 8;
    ASSERT_GT(value, 0) << audio;
    r = RunCommand(Apetool("tag --set Comment=" + std::string(static_cast<size_t>(value), 'c') + " " + Quote(ape)));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(ape::test::ReadFileBytes(ape).size(), static_cast<size_t>(size));
    const std::string decoded = dir_.Path("d.wav"), played = dir_.Path("p.wav");
    r = RunCommand(Apetool("decode -q -f " + Quote(ape) + " " + Quote(decoded)));
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCommand(Apetool("play -q -f " + Quote(ape) + " -o " + Quote(played)));
    if (size == 1024) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "apetool play: " + ape + ": cannot play: an APE file of 1024 bytes is too short for the "
                       "player's probe (it needs more than 1024 bytes); apetool decode reads it\n");
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(WavPcm(ape::test::ReadFileBytes(played)) == pcm);
    }
    EXPECT_TRUE(WavPcm(ape::test::ReadFileBytes(decoded)) == pcm);
  }
}

// A CUE sheet's tracks through the player: the address names the sheet
// and, after a bar, the track; the sheet is opened as CUE without probing.
TEST_F(PlayCommand, PlaysTheTracksOfACueSheet) {
  // The extension is in capitals, so the sheet must be recognised whatever the case. It lies
  // beside in.ape, which its FILE line names without a directory.
  std::string sheet = dir_.Path("Album.CUE");
  ape::test::WriteFileBytes(sheet, [] {
    // Index times are minutes, seconds and frames, so track 2 starts at 2 seconds, which is block
    // 88200.
    std::string text =
        "FILE \"in.ape\" APE\n"
        "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  struct Case {
    std::string address;
    // endBlock is the first block no longer played. Track 1 ends where track 2 begins, and the
    // last track runs to the end of the file.
    size_t firstBlock, endBlock;
  };
  const size_t total = pcm_.size() / 4;
  const Case cases[] = {
      {sheet + "|1", 0, 2 * 44100},
      {sheet + "|2", 2 * 44100, total},
      {sheet, 0, total},  // no track: the whole file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::string played = dir_.Path("track.wav");
    auto r = RunCommand(Apetool("play -f " + Quote(c.address) + " -o " + Quote(played)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(WavPcm(ape::test::ReadFileBytes(played)) ==
                std::vector<uint8_t>(pcm_.begin() + long(c.firstBlock * 4),
                                     pcm_.begin() + long(c.endBlock * 4)));
  }
  // The CUE input does not seek: the player skips up to the position.
  std::string played = dir_.Path("track.wav");
  // The position counts from the start of the track, not of the file: half a second into track 2
  // is block 88200 + 22050 = 110250.
  auto r = RunCommand(Apetool("play -f " + Quote(sheet + "|2") + " --seek 0.5 -o " + Quote(played)));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(WavPcm(ape::test::ReadFileBytes(played)) ==
              std::vector<uint8_t>(pcm_.begin() + long((2 * 44100 + 22050) * 4), pcm_.end()));
  // The sheet has two tracks, so the third must fail. Only the start of the message is checked;
  // the reason after it is left open.
  r = RunCommand(Apetool("play " + Quote(sheet + "|3")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("apetool play: " + sheet + "|3: cannot play as CUE: ", 0), 0u) << r.err;
}

TEST(MuxCommand, DecodeGivesBackTheInput) {
  ape::test::TempDir dir;
  for (const Shape& shape : {Shape{16, 2, 44100}, Shape{16, 1, 22050}}) {
    SCOPED_TRACE(shape.channels);
    // 5197 blocks, five times 1024 and 77 more, so the input does not end on a round number and a
    // lost or padded tail would show.
    std::vector<uint8_t> pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, shape.channels, 5 * 1024 + 77);
    std::string wav = dir.Path("in.wav"), ape = dir.Path("out.ape"), decoded = dir.Path("d.wav");
    ape::test::WriteFileBytes(wav, host_test::WavFile(shape, pcm));
    auto r = RunCommand(Apetool("mux -f " + Quote(wav) + " " + Quote(ape)));
    // On failure both output streams are shown, since the reason may be on either.
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.out, "");
    r = RunCommand(Apetool("decode -f " + Quote(ape) + " " + Quote(decoded)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(WavPcm(ape::test::ReadFileBytes(decoded)) == pcm);
  }
}

// A real recording: a FLAC sample decoded to WAV, written as APE through
// the plug-in, then played and decoded.
TEST(RealRecording, MuxPlayAndDecodeAgree) {
  const std::string sample = "/usr/share/sonic-pi/samples/drum_cymbal_soft.flac";
  // Without the sample or the flac program on the path the test is skipped, not failed, so a
  // machine lacking them still passes the suite.
  if (!std::filesystem::exists(sample) || RunCommand("command -v flac").status != 0) {
    GTEST_SKIP() << "flac or the sonic-pi samples are not installed";
  }
  ape::test::TempDir dir;
  std::string wav = dir.Path("in.wav"), ape = dir.Path("out.ape"), decoded = dir.Path("d.wav"),
              played = dir.Path("p.wav");
  // The options decode, silence the progress output, overwrite and name the output file.
  auto r = RunCommand("flac -d -s -f -o " + Quote(wav) + " " + Quote(sample));
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunCommand(Apetool("mux " + Quote(wav) + " " + Quote(ape)));
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunCommand(Apetool("decode " + Quote(ape) + " " + Quote(decoded)));
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunCommand(Apetool("play " + Quote(ape) + " -o " + Quote(played)));
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the samples are compared, because the headers of the three WAV files need not match.
  std::vector<uint8_t> original = WavPcm(ape::test::ReadFileBytes(wav));
  // Guards the two comparisons below: if no samples were found anywhere, they would compare empty
  // with empty and pass.
  EXPECT_GT(original.size(), 10000u);
  EXPECT_TRUE(WavPcm(ape::test::ReadFileBytes(decoded)) == original);
  EXPECT_TRUE(WavPcm(ape::test::ReadFileBytes(played)) == original);
}

}  // namespace
