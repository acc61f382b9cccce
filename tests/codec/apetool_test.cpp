// apetool encode, decode and verify as a user runs them: real and unusual
// WAV files come back byte for byte, errors are one line with exit status
// 1, damaged frames give exit status 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ape/encoder/compressor.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// Runs the built apetool binary through shell commands and judges it by exit status, captured
// output and the files it leaves behind. Most inputs are assembled in memory: a format payload and
// sample bytes become chunks, the chunks become one RIFF image, and a test writes that image to
// disk for the tool to read. Every test works in a TempDir of its own, so they pass no files to
// each other and can run in any order. The binary must already be built under APE_BINARY_DIR, and
// the test on a real recording also needs the flac command and an installed sample.
const std::string kTool = std::string(APE_BINARY_DIR) + "/bin/apetool";

using ToolRun = ShellRun;
ToolRun Shell(const TempDir& dir, const std::string& command) { return RunShell(dir, command); }

// Single quotes keep the shell from splitting or expanding a path; s itself must not contain a
// single quote, which would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// --- WAV files built by hand -------------------------------------------
void Put16(std::vector<uint8_t>* b, uint32_t v) { b->insert(b->end(), {uint8_t(v), uint8_t(v >> 8)}); }
// Low half first, so the four bytes come out little-endian whatever the host's byte order is.
void Put32(std::vector<uint8_t>* b, uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }

// Builds one RIFF chunk: a four-character id, a 32-bit size, the payload. A non-negative declared
// replaces the true size in the header and leaves the payload alone, which is how a chunk gets a
// false length. It is 64 bits wide so that 0 and 0xFFFFFFFF are both usable values, distinct from
// the default -1.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& payload, int64_t declared = -1) {
  std::vector<uint8_t> c(id, id + 4);
  Put32(&c, declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(payload.size()));
  c.insert(c.end(), payload.begin(), payload.end());
  // The pad byte is not counted in the size: a payload of 3 bytes declares 3 and occupies 4.
  if (payload.size() % 2 == 1) c.push_back(0);  // pad byte
  return c;
}

// Builds the payload of a "fmt " chunk, 16 bytes long or 40 when extensible. In the extensible
// form the tag argument is ignored: 0xFFFE takes its place and subformat carries the real sample
// format.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint16_t bits, bool extensible = false,
                         uint16_t subformat = 1) {
  std::vector<uint8_t> f;
  Put16(&f, extensible ? 0xFFFE : tag);
  Put16(&f, channels);
  Put32(&f, 44100);
  // Bytes per second, then bytes per block: 16-bit stereo gives 44100 * 2 * 2 = 176400 and 4.
  Put32(&f, 44100u * channels * (bits / 8));
  Put16(&f, static_cast<uint16_t>(channels * (bits / 8)));
  Put16(&f, bits);
  if (extensible) {
    // Size of the extension that follows: 2 bytes of valid bits, 4 of channel mask, 2 of subformat
    // and the 14 fixed bytes make 22.
    Put16(&f, 22);
    Put16(&f, bits);
    // Speaker mask: front left and front right for stereo, front centre for any other channel
    // count.
    Put32(&f, channels == 2 ? 3 : 4);
    Put16(&f, subformat);
    f.insert(f.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  }
  return f;
}

// The size field counts everything after itself, the WAVE tag included, so it is the file length
// minus 8. It comes from the bytes really present, even when a chunk inside declares a false
// length.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
  Put32(&w, static_cast<uint32_t>(body.size()));
  w.insert(w.end(), body.begin(), body.end());
  return w;
}

struct WavCase {
  const char* name;
  // A function rather than the bytes, so each input is built only when its test runs.
  std::vector<uint8_t> (*make)();
};

std::vector<uint8_t> Canonical() {
  return Riff({Chunk("fmt ", Fmt(1, 2, 16)), Chunk("data", MakePcm(Signal::Music, 16, 2, 20000))});
}
std::vector<uint8_t> ExtensibleWithChunks() {
  return Riff({Chunk("fmt ", Fmt(1, 2, 24, true)), Chunk("LIST", {'I', 'N', 'F', 'O', 'x', 'y'}),
               Chunk("data", MakePcm(Signal::Music, 24, 2, 9000)), Chunk("id3 ", {1, 2, 3, 4, 5})});
}
// The chunks of 3, 4001 and 3 bytes each need a pad byte, and one of them stands before the format
// chunk.
std::vector<uint8_t> OddSizes() {
  return Riff({Chunk("junk", {7, 7, 7}), Chunk("fmt ", Fmt(1, 1, 8)), Chunk("data", MakePcm(Signal::Music, 8, 1, 4001)),
               Chunk("note", {'h', 'i', '!'})});
}
// The data chunk declares the largest 32-bit size although only 14000 bytes follow; that false
// size must also survive the round trip.
std::vector<uint8_t> StreamedLength() {
  return Riff({Chunk("fmt ", Fmt(1, 1, 16)), Chunk("data", MakePcm(Signal::Music, 16, 1, 7000), 0xFFFFFFFF)});
}
// Declares 0 bytes of data while 12000 follow, so a reader that believed the header would lose
// them all.
std::vector<uint8_t> ZeroLength() {
  return Riff({Chunk("fmt ", Fmt(1, 2, 16)), Chunk("data", MakePcm(Signal::Music, 16, 2, 3000), 0)});
}
// Cut after the headers were written, so both the RIFF and data sizes still promise all 3000
// blocks.
std::vector<uint8_t> Truncated() {
  std::vector<uint8_t> w = Riff({Chunk("fmt ", Fmt(1, 2, 16)), Chunk("data", MakePcm(Signal::Music, 16, 2, 3000))});
  w.resize(w.size() - 1001);  // ends in the middle of a block
  return w;
}
// Two bytes after the last whole 4-byte block: half a block that cannot be coded as a sample but
// must still come back.
std::vector<uint8_t> PartialBlock() {
  auto pcm = MakePcm(Signal::Music, 16, 2, 2000);
  pcm.push_back(0x12);
  pcm.push_back(0x34);
  return Riff({Chunk("fmt ", Fmt(1, 2, 16)), Chunk("data", pcm)});
}
std::vector<uint8_t> NoSamples() { return Riff({Chunk("fmt ", Fmt(1, 2, 16)), Chunk("data", {})}); }

// Truncated is left out because encoding it from a file must fail; it has its own test below.
const WavCase kWavCases[] = {
    {"Canonical", Canonical},   {"ExtensibleWithChunks", ExtensibleWithChunks},
    {"OddSizes", OddSizes},     {"StreamedLength", StreamedLength},
    {"ZeroLength", ZeroLength}, {"PartialBlock", PartialBlock},
    {"NoSamples", NoSamples},
};

class WavFiles : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavFiles, EncodeThenDecodeGivesTheSameBytes) {
  TempDir dir;
  const auto wav = GetParam().make();
  WriteFileBytes(dir.Path("in.wav"), wav);
  ToolRun r = Shell(dir, kTool + " encode -q " + Quote(dir.Path("in.wav")) + " " + Quote(dir.Path("a.ape")));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  r = Shell(dir, kTool + " decode " + Quote(dir.Path("a.ape")) + " " + Quote(dir.Path("out.wav")));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(ReadFileBytes(dir.Path("out.wav")) == wav);

  // The same through standard input and standard output.
  r = Shell(dir, "cat " + Quote(dir.Path("in.wav")) + " | " + kTool + " encode - " + Quote(dir.Path("b.ape")));
  // A pipeline reports the status of its last command, so this is apetool's result and not that of
  // cat.
  ASSERT_EQ(0, r.status) << r.err;
  r = Shell(dir, kTool + " decode " + Quote(dir.Path("b.ape")) + " -");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(std::vector<uint8_t>(r.out.begin(), r.out.end()) == wav);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, WavFiles, ::testing::ValuesIn(kWavCases),
                         [](const ::testing::TestParamInfo<WavCase>& p) { return std::string(p.param.name); });

// A file whose data chunk promises more than it holds is cut short and
// refused, with nothing written; the same bytes from a pipe (whose header
// cannot promise its length) end where they end and come back byte for byte.
TEST(WavFile, CutShortIsRefusedAsAFileAndEndsWhereItEndsAsAStream) {
  TempDir dir;
  const auto wav = Truncated();
  WriteFileBytes(dir.Path("in.wav"), wav);
  ToolRun r = Shell(dir, kTool + " encode -q " + Quote(dir.Path("in.wav")) + " " + Quote(dir.Path("a.ape")));
  EXPECT_EQ(1, r.status);
  // The file keeps 12000 - 1001 = 10999 data bytes; at 4 bytes a block that is 2749 whole blocks
  // and 3 bytes over.
  EXPECT_NE(r.err.find("in.wav: truncated: the file ends after 2749 of its 3000 samples"), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists(dir.Path("a.ape")));
  r = Shell(dir, "cat " + Quote(dir.Path("in.wav")) + " | " + kTool + " encode - " + Quote(dir.Path("b.ape")));
  ASSERT_EQ(0, r.status) << r.err;
  r = Shell(dir, kTool + " decode " + Quote(dir.Path("b.ape")) + " -");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(std::vector<uint8_t>(r.out.begin(), r.out.end()) == wav);
}

// A real recording, at every level.
TEST(RealAudio, EveryLevelRestoresTheFile) {
  TempDir dir;
  const std::string flac = "/usr/share/sonic-pi/samples/loop_amen.flac";
  ASSERT_TRUE(FileExists(flac)) << "install sonic-pi-samples (scripts/setup.sh)";
  ToolRun r = Shell(dir, "flac -d -s -f -o " + Quote(dir.Path("real.wav")) + " " + flac);
  ASSERT_EQ(0, r.status) << "flac -d failed: " << r.err;
  const auto wav = ReadFileBytes(dir.Path("real.wav"));
  // Guards the comparisons below against passing on an empty or tiny file.
  ASSERT_GT(wav.size(), 100000u);
  for (const char* level : {"1000", "2000", "3000", "4000", "5000"}) {
    const std::string ape = dir.Path(std::string("real") + level + ".ape");
    r = Shell(dir, kTool + " encode -f " + Quote(dir.Path("real.wav")) + " " + Quote(ape) + " --level " + level);
    ASSERT_EQ(0, r.status) << level << ": " << r.err;
    EXPECT_LT(ReadFileBytes(ape).size(), wav.size()) << level;
    r = Shell(dir, kTool + " decode -f " + Quote(ape) + " " + Quote(dir.Path("back.wav")));
    ASSERT_EQ(0, r.status) << level << ": " << r.err;
    // cmp prints the first difference on standard output, hence r.out in the message.
    r = Shell(dir, "cmp " + Quote(dir.Path("real.wav")) + " " + Quote(dir.Path("back.wav")));
    EXPECT_EQ(0, r.status) << level << ": " << r.out;
  }
}

// Refusals: exit status 1, one line on standard error, existing output
// untouched.
TEST(ApetoolErrors, OneLineAndStatusOne) {
  TempDir dir;
  // The payloads here and in the next three files are whole numbers of blocks, so the format alone
  // is the reason for refusal.
  WriteFileBytes(dir.Path("float.wav"), Riff({Chunk("fmt ", Fmt(3, 2, 32)), Chunk("data", std::vector<uint8_t>(64))}));
  WriteFileBytes(dir.Path("extfloat.wav"),
                 Riff({Chunk("fmt ", Fmt(1, 2, 16, true, 3)), Chunk("data", std::vector<uint8_t>(64))}));
  WriteFileBytes(dir.Path("pcm32.wav"), Riff({Chunk("fmt ", Fmt(1, 2, 32)), Chunk("data", std::vector<uint8_t>(64))}));
  WriteFileBytes(dir.Path("six.wav"), Riff({Chunk("fmt ", Fmt(1, 6, 16)), Chunk("data", std::vector<uint8_t>(48))}));
  WriteFileBytes(dir.Path("nodata.wav"), Riff({Chunk("fmt ", Fmt(1, 2, 16))}));
  WriteFileBytes(dir.Path("text.wav"), {'h', 'e', 'l', 'l', 'o'});
  WriteFileBytes(dir.Path("ok.wav"), Canonical());
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteFileBytes(dir.Path("keep.ape"), old);
  const std::string d = dir.path() + "/";
  // Cases that name keep.ape without -f but expect an option error also fix the order of checks: a
  // bad --level must be reported before the existing output is.
  const struct {
    std::string args;
    const char* needle;
  } cases[] = {
      {"encode -f " + d + "float.wav " + d + "keep.ape", "not PCM"},
      {"encode -f " + d + "extfloat.wav " + d + "keep.ape", "not PCM"},
      {"encode -f " + d + "pcm32.wav " + d + "keep.ape", "32 bits"},
      {"encode -f " + d + "six.wav " + d + "keep.ape", "6 channels"},
      {"encode -f " + d + "nodata.wav " + d + "keep.ape", "no data chunk"},
      {"encode -f " + d + "text.wav " + d + "keep.ape", "not an audio file apetool reads"},
      {"encode -f " + d + "missing.wav " + d + "keep.ape", "cannot open"},
      {"encode " + d + "ok.wav " + d + "keep.ape --level 2500", "invalid level"},
      {"encode " + d + "ok.wav " + d + "keep.ape --level", "needs a value"},
      {"encode " + d + "ok.wav " + d + "nofolder/x.ape", "cannot create"},
      {"encode", "expected"},
      {"decode " + d + "text.wav " + d + "out.wav", "not an APE file"},
      {"decode " + d + "missing.ape " + d + "out.wav", "missing.ape: cannot open: No such file or directory"},
      {"decode " + d + " " + d + "out.wav", "cannot open: it is a folder"},
      {"decode -f " + d + "text.wav -o " + d + "keep.ape", "not an APE file"},
      {"decode", "expected"},
      {"verify", "expected"},
      {"verify " + d + "text.wav", "not an APE file"},
      {"encode --bogus a b", "unknown option"},
      {"encode " + d + "ok.wav " + d + "keep.ape", "keep.ape already exists; use -f"},
  };
  for (const auto& c : cases) {
    const ToolRun r = Shell(dir, kTool + " " + c.args);
    EXPECT_EQ(1, r.status) << c.args;
    EXPECT_NE(std::string::npos, r.err.find(c.needle)) << c.args << ": " << r.err;
    // Exactly one newline, so usage text printed after the error would fail the case.
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << c.args << ": " << r.err;
  }
  // Checked once after the loop, so it covers every case that names keep.ape as its output.
  EXPECT_EQ(old, ReadFileBytes(dir.Path("keep.ape")));
  EXPECT_FALSE(FileExists(dir.Path("out.wav")));
}

TEST(ApetoolHelp, EveryCommandHasIt) {
  TempDir dir;
  for (const char* command : {"encode", "decode", "verify"}) {
    const ToolRun r = Shell(dir, kTool + " " + command + " --help");
    EXPECT_EQ(0, r.status) << command;
    // Position 0 means the usage line must open the output, and on standard output, not standard
    // error.
    EXPECT_EQ(0u, r.out.find(std::string("usage: apetool ") + command)) << r.out;
  }
}

// A file with a damaged frame: decode writes it with that frame silent and
// names the frame, verify counts it; both exit with status 2.
TEST(ApetoolDamage, FailedFramesGiveStatusTwo) {
  TempDir dir;
  // With 4096 blocks to a frame this gives three full frames and a last one of 10 blocks, four in
  // all.
  const auto pcm = MakePcm(Signal::Music, 16, 2, 3 * 4096 + 10);
  EncoderOptions options;
  options.blocksPerFrame = 4096;
  ASSERT_EQ(0, EncodeFile(dir.Path("good.ape"), pcm, PcmFormat(16, 2), options));
  std::vector<uint8_t> bytes = ReadFileBytes(dir.Path("good.ape"));
  // Reads entry i of the table of frame offsets, a little-endian 32-bit value. The top byte is
  // cast first because shifting a promoted int by 24 could run into its sign bit.
  const auto seek = [&](size_t i) {
    const size_t at = 76 + 4 * i;
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
  };
  // Halfway between the starts of frames 1 and 2, so the flipped bit falls inside frame 1 and its
  // neighbours stay intact.
  bytes[(seek(1) + seek(2)) / 2] ^= 0x01;
  WriteFileBytes(dir.Path("bad.ape"), bytes);
  WriteFileBytes(dir.Path("junk.ape"), {'M', 'A', 'C'});

  const std::string d = dir.path() + "/";
  ToolRun r = Shell(dir, kTool + " decode " + d + "bad.ape " + d + "bad.wav");
  EXPECT_EQ(2, r.status);
  // Frames are numbered from 0, and the trailing space keeps "frame 10" from matching.
  EXPECT_NE(std::string::npos, r.err.find("frame 1 ")) << r.err;
  // The silent frame keeps its full length, so the file is a 44-byte header plus as many sample
  // bytes as went in.
  EXPECT_EQ(44 + pcm.size(), ReadFileBytes(d + "bad.wav").size());

  r = Shell(dir, kTool + " verify " + d + "good.ape " + d + "good.ape");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(d + "good.ape: 4 frames checked, 0 failed\n" + d + "good.ape: 4 frames checked, 0 failed\n", r.out);
  r = Shell(dir, kTool + " verify " + d + "good.ape " + d + "bad.ape");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.out.find(d + "bad.ape: 4 frames checked, 1 failed\n")) << r.out;
  // One damaged file and one that is no APE file at all: status 1 takes precedence over 2, even
  // though the damaged file comes first.
  r = Shell(dir, kTool + " verify " + d + "bad.ape " + d + "junk.ape");
  EXPECT_EQ(1, r.status);
}

}  // namespace
}  // namespace ape::test
