// RF64 and Wave64 files, the WAV layouts of files past 4 GiB, are read by
// our own WAV reader: the APE file keeps their headers and trailing bytes,
// and decoding gives the file back byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ape/codec/wav_reader.h"
#include "tests/codec/codec_test_support.h"
#include "tests/convert/convert_support.h"

namespace ape::test {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kTool = std::string(APE_BINARY_DIR) + "/bin/apetool";
const std::string kSamples = "/usr/share/sonic-pi/samples/";

int Sh(const TempDir& dir, const std::string& command, std::string* output = nullptr) {
  const std::string out = dir.Path(".out");
  const std::string full = "cd '" + dir.path() + "' && (" + command + ") >'" + out + "' 2>&1 </dev/null";
  const int raw = std::system(full.c_str());
  if (output != nullptr) {
    const Bytes bytes = ReadFileBytes(out);
    output->assign(bytes.begin(), bytes.end());
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

void Put(Bytes* b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Append(Bytes* b, const Bytes& more) { b->insert(b->end(), more.begin(), more.end()); }

Bytes Guid(const char* name) {
  Bytes g(name, name + 4);
  Append(&g, {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A});
  return g;
}

// The format record of a WAV file's fmt chunk (16 bytes).
Bytes FormatOf(const std::string& wavPath) {
  FILE* file = std::fopen(wavPath.c_str(), "rb");
  WavStream wav;
  EXPECT_EQ(ReadWavHeader(file, &wav), "");
  std::fclose(file);
  const auto* p = reinterpret_cast<const uint8_t*>(&wav.format);
  return Bytes(p, p + 16);
}

const Bytes kListBody = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'T', 'a', 'k', 'e', 0, 0};

// An RF64 file with a chunk before the samples, a ds64 table entry and a
// chunk after them; an odd count of samples bytes takes its pad byte.
Bytes Rf64WithChunks(const Bytes& format, const Bytes& pcm) {
  const Bytes trailer = {'n', 'o', 't', 'e', 3, 0, 0, 0, 'e', 'n', 'd', 0};
  Bytes out = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E', 'd', 's', '6', '4', 40, 0, 0, 0};
  const uint64_t total = 12 + 48 + 24 + 8 + kListBody.size() + 8 + pcm.size() + (pcm.size() & 1) + trailer.size();
  Put(&out, total - 8, 8);
  Put(&out, pcm.size(), 8);
  Put(&out, pcm.size() / (format[12] | format[13] << 8), 8);
  Put(&out, 1, 4);
  Append(&out, {'L', 'I', 'S', 'T'});
  Put(&out, kListBody.size(), 8);
  Append(&out, {'f', 'm', 't', ' ', 16, 0, 0, 0});
  Append(&out, format);
  Append(&out, {'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF, 0xFF});  // its size is in the table
  Append(&out, kListBody);
  Append(&out, {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF});
  Append(&out, pcm);
  if (pcm.size() & 1) out.push_back(0);
  Append(&out, trailer);
  return out;
}

// A Wave64 file with an 18-byte format record and a chunk before the
// samples, each padded to 8 bytes, and one after them.
Bytes Wave64WithChunks(const Bytes& format, const Bytes& pcm) {
  auto chunk = [](const char* name, const Bytes& body) {
    Bytes c = Guid(name);
    Put(&c, 24 + body.size(), 8);
    Append(&c, body);
    while (c.size() % 8 != 0) c.push_back(0);
    return c;
  };
  Bytes format18 = format;
  Append(&format18, {0, 0});
  Bytes body;
  Append(&body, chunk("fmt ", format18));
  Append(&body, chunk("levl", Bytes(13, 0x42)));
  Append(&body, Guid("data"));
  Put(&body, 24 + pcm.size(), 8);
  Append(&body, pcm);
  while (body.size() % 8 != 0) body.push_back(0);
  Append(&body, chunk("junk", {1, 2, 3}));
  Bytes out = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  Put(&out, 40 + body.size(), 8);
  Append(&out, Guid("wave"));
  Append(&out, body);
  return out;
}

class WavLayouts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Sh(dir_, "command -v sox && command -v flac") != 0) GTEST_SKIP() << "sox and flac are needed";
    if (!FileExists(kSamples + "loop_amen.flac")) GTEST_SKIP() << "the sonic-pi samples are not installed";
  }
  TempDir dir_;
};

TEST_F(WavLayouts, Rf64AndWave64FilesComeBackByteForByte) {
  const struct {
    const char* name;
    std::string make;
  } recordings[] = {
      {"16-bit stereo", "flac -s -d -o ref.wav " + kSamples + "loop_amen.flac"},
      // 8-bit mono, an odd number of samples: pad bytes after the data.
      {"8-bit mono", "sox " + kSamples + "bd_ada.flac -b 8 -c 1 ref.wav trim 0s 12345s"},
  };
  for (const auto& recording : recordings) {
    SCOPED_TRACE(recording.name);
    ASSERT_EQ(Sh(dir_, "rm -f ref.wav && " + recording.make), 0);
    const Bytes format = FormatOf(dir_.Path("ref.wav"));
    const Bytes pcm = WavSamples(dir_.Path("ref.wav"));
    ASSERT_FALSE(pcm.empty());
    WriteFileBytes(dir_.Path("own.rf64"), Rf64WithChunks(format, pcm));
    WriteFileBytes(dir_.Path("plain.rf64"), Rf64(dir_.Path("ref.wav"), "RF64"));
    WriteFileBytes(dir_.Path("plain.bw64"), Rf64(dir_.Path("ref.wav"), "BW64"));
    WriteFileBytes(dir_.Path("own.w64"), Wave64WithChunks(format, pcm));
    ASSERT_EQ(Sh(dir_, "rm -f sox.w64 && sox ref.wav sox.w64"), 0);
    for (const char* file : {"own.rf64", "plain.rf64", "plain.bw64", "own.w64", "sox.w64"}) {
      SCOPED_TRACE(file);
      const std::string f = file;
      std::string out;
      // From the file and from a pipe; decode and verify find the stored
      // header in agreement with the APE header.
      for (const std::string& input : {f, "- < " + f}) {
        EXPECT_EQ(Sh(dir_, kTool + " encode -q -f " + input + " -o x.ape", &out), 0) << out;
        EXPECT_EQ(Sh(dir_, kTool + " decode -q -f x.ape -o back && cmp back " + f, &out), 0) << out;
        EXPECT_EQ(Sh(dir_, kTool + " verify -q x.ape", &out), 0) << out;
      }
      // The stored header is the file's bytes before its samples.
      FILE* in = std::fopen(dir_.Path(f).c_str(), "rb");
      ASSERT_NE(in, nullptr);
      WavStream wav;
      EXPECT_EQ(ReadWavHeader(in, &wav), "");
      std::fclose(in);
      EXPECT_EQ(wav.dataBytes, static_cast<int64_t>(pcm.size()));
      EXPECT_EQ(Sh(dir_, kTool + " info --json x.ape", &out), 0) << out;
      EXPECT_NE(out.find("\"wavHeaderBytes\": " + std::to_string(wav.header.size()) + ","), std::string::npos) << out;
    }
  }
}

}  // namespace
}  // namespace ape::test
