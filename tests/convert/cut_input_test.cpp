// Inputs cut short and headers no file can have, in every format apetool
// encodes: a file whose header promises more samples than it holds is
// refused with what is missing (exit status 1, nothing written), as are
// sample rates and channel counts no file can have. Made from a real
// recording by the peers' tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/codec/codec_test_support.h"
#include "tests/convert/convert_support.h"

namespace ape::test {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kTool = std::string(APE_BINARY_DIR) + "/bin/apetool";
const std::string kRecording = "/usr/share/sonic-pi/samples/loop_amen.flac";
constexpr int64_t kSamples = 77321;  // of the recording

class CutInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"flac", "sox", "wavpack"}) {
      if (RunShell(dir_, std::string("command -v ") + tool).status != 0) GTEST_SKIP() << tool << " is not installed";
    }
    if (!FileExists(kRecording)) GTEST_SKIP() << "the sonic-pi samples are not installed";
    ASSERT_EQ(RunShell(dir_, "flac -s -d -o ref.wav " + kRecording).status, 0);
  }

  // x.<extension> made from ref.wav.
  std::string Make(const std::string& extension) {
    const std::string name = "x." + extension;
    if (extension == "rf64" || extension == "bw64") {
      WriteFileBytes(dir_.Path(name), Rf64(dir_.Path("ref.wav"), extension == "rf64" ? "RF64" : "BW64"));
    } else if (extension == "wv") {
      EXPECT_EQ(RunShell(dir_, "wavpack -q -y ref.wav -o " + name).status, 0);
    } else if (extension == "flac") {
      EXPECT_EQ(RunShell(dir_, "flac -s -f ref.wav -o " + name).status, 0);
    } else if (extension == "aifc") {
      EXPECT_EQ(RunShell(dir_, "sox ref.wav -t aifc " + name).status, 0);
    } else {
      EXPECT_EQ(RunShell(dir_, "sox ref.wav " + name).status, 0);
    }
    return name;
  }

  ShellRun Encode(const std::string& input, const std::string& output) {
    return RunShell(dir_, "rm -f " + output + " && " + kTool + " encode -q " + input + " -o " + output);
  }

  TempDir dir_;
};

const char* const kExtensions[] = {"wav", "aiff", "aifc", "w64", "rf64", "bw64", "caf", "flac", "wv"};

// Cut in the middle and a little before the end: refused, naming the
// samples there and those promised, and no APE file is made. The whole
// file encodes.
TEST_F(CutInputs, AFileCutShortIsRefusedWithWhatIsMissing) {
  const std::regex told("truncated: the (file|stream) ends after ([0-9]+) of its ([0-9]+) samples");
  for (const char* extension : kExtensions) {
    SCOPED_TRACE(extension);
    const std::string name = Make(extension);
    const Bytes whole = ReadFileBytes(dir_.Path(name));
    ASSERT_GT(whole.size(), 100000u);
    ShellRun run = Encode(name, "whole.ape");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const size_t cut : {whole.size() / 2, whole.size() - 1000}) {
      SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes");
      const std::string cutName = std::string("cut.") + extension;
      WriteFileBytes(dir_.Path(cutName), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
      run = Encode(cutName, "cut.ape");
      EXPECT_EQ(run.status, 1) << run.err;
      std::smatch m;
      ASSERT_TRUE(std::regex_search(run.err, m, told)) << run.err;
      EXPECT_LT(std::stoll(m[2]), kSamples);
      EXPECT_EQ(std::stoll(m[3]), kSamples);
      EXPECT_FALSE(FileExists(dir_.Path("cut.ape")));
    }
  }
}

// A stream's header cannot promise its length (a writer to a pipe writes
// a guess: sox's AIFF to a pipe claims some 530 million samples): the
// length it gives is a bound, and a stream that ends before it is encoded
// as far as it goes. A CAF stream cut short cannot be read (libsndfile
// refuses its data chunk) and is told as cut; FLAC and WavPack streams say
// whether they know their length.
TEST_F(CutInputs, AStreamEndsWhereItEnds) {
  for (const char* extension : {"wav", "aiff", "w64", "rf64", "caf"}) {
    SCOPED_TRACE(extension);
    const std::string name = Make(extension);
    const Bytes whole = ReadFileBytes(dir_.Path(name));
    WriteFileBytes(dir_.Path("cut"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
    const ShellRun run = Encode("- < cut", "piped.ape");
    if (std::string(extension) == "caf") {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find("standard input: truncated: the file ends after "), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
    }
  }
  ASSERT_EQ(RunShell(dir_, "sox ref.wav -t aiff - | " + kTool + " encode -q - -o sox.ape").status, 0);
  const ShellRun decoded = RunShell(dir_, kTool + " decode -q sox.ape -o sox.wav");
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_TRUE(WavSamples(dir_.Path("sox.wav")) == WavSamples(dir_.Path("ref.wav")));
}

// Big-endian fields, and the 80-bit float of an AIFF sample rate.
void PutBe(Bytes* b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}
void PutLe(Bytes* b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutExtended(Bytes* b, size_t at, double value) {
  if (value == 0) {
    for (int i = 0; i < 10; ++i) (*b)[at + i] = 0;
    return;
  }
  int exponent = 0;
  const double mantissa = std::frexp(value, &exponent);  // value = mantissa * 2^exponent, 0.5 <= mantissa < 1
  PutBe(b, at, static_cast<uint64_t>(exponent - 1 + 16383), 2);
  PutBe(b, at + 2, static_cast<uint64_t>(std::ldexp(mantissa, 64)), 8);
}
void PutDoubleBe(Bytes* b, size_t at, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutBe(b, at, bits, 8);
}
size_t Find(const Bytes& b, const char* id) {
  const auto it = std::search(b.begin(), b.end(), id, id + std::strlen(id));
  EXPECT_NE(it, b.end()) << id;
  return static_cast<size_t>(it - b.begin());
}

TEST_F(CutInputs, ValuesNoFileCanHaveAreRefusedInEveryFormat) {
  struct Case {
    const char* label;
    const char* extension;
    std::function<void(Bytes*)> patch;
    const char* reason;
  };
  // The fields: AIFF's COMM chunk (channels, frames, bits, rate), CAF's
  // desc chunk (rate first, channels at 24), the WAVEFORMAT record of WAV,
  // Wave64 and RF64 (channels at 2, rate at 4).
  const auto aiffRate = [](double rate) { return [rate](Bytes* b) { PutExtended(b, Find(*b, "COMM") + 16, rate); }; };
  const auto cafRate = [](double rate) { return [rate](Bytes* b) { PutDoubleBe(b, Find(*b, "desc") + 12, rate); }; };
  const Case cases[] = {
      {"AIFF rate 0", "aiff", aiffRate(0), "malformed AIFF file: sample rate 0"},
      {"AIFF rate 1e-30", "aiff", aiffRate(1e-30), "malformed AIFF file: sample rate 1e-30"},
      {"AIFF rate 0.5", "aiff", aiffRate(0.5), "malformed AIFF file: sample rate 0.5"},
      {"AIFF rate 1e30", "aiff", aiffRate(1e30), "malformed AIFF file: sample rate 1e+30"},
      {"AIFF 0 channels", "aiff", [](Bytes* b) { PutBe(b, Find(*b, "COMM") + 8, 0, 2); },
       "malformed AIFF file: 0 channels"},
      {"CAF rate 0", "caf", cafRate(0), "malformed CAF file: sample rate 0"},
      {"CAF rate NaN", "caf", cafRate(NAN), "malformed CAF file: sample rate nan"},
      {"CAF 0 channels", "caf", [](Bytes* b) { PutBe(b, Find(*b, "desc") + 12 + 24, 0, 4); },
       "malformed CAF file: 0 channels"},
      {"Wave64 rate 0", "w64", [](Bytes* b) { PutLe(b, Find(*b, "fmt ") + 24 + 4, 0, 4); },
       "malformed Wave64 file: sample rate 0"},
      {"Wave64 0 channels", "w64", [](Bytes* b) { PutLe(b, Find(*b, "fmt ") + 24 + 2, 0, 2); },
       "malformed Wave64 file: 0 channels"},
      {"RF64 rate 0", "rf64", [](Bytes* b) { PutLe(b, Find(*b, "fmt ") + 8 + 4, 0, 4); },
       "malformed RF64 file: sample rate 0"},
      {"WAV rate 0", "wav", [](Bytes* b) { PutLe(b, Find(*b, "fmt ") + 8 + 4, 0, 4); },
       "malformed WAV file: sample rate 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes bytes = ReadFileBytes(dir_.Path(Make(c.extension)));
    c.patch(&bytes);
    const std::string name = std::string("bad.") + c.extension;
    WriteFileBytes(dir_.Path(name), bytes);
    for (const std::string& input : {name, "- < " + name}) {
      const ShellRun run = Encode(input, "bad.ape");
      EXPECT_EQ(run.status, 1) << input << ": " << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << input << ": " << run.err;
      EXPECT_FALSE(FileExists(dir_.Path("bad.ape"))) << input;
    }
  }
}

}  // namespace
}  // namespace ape::test
