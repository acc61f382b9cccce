/*
 * Makes the files the tag tests share and reads their tags back. SetUp fills pcm_ through
 * RecordingPcm, MakeApeFile encodes the first part of it as a recipe says, and ReadItems with
 * FindItem shows what a reader finds. The PCM is 16-bit stereo throughout, so one block is 4
 * bytes.
 */
#include "tests/tag/tag_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ape/container/ape_tag.h"
#include "ape/container/file_io.h"
#include "ape/container/text_convert.h"

namespace tag_test {

Bytes RecordingPcm(const std::string& sample, std::string* error) {
#ifdef _WIN32
  // The Linux flac tool does not run under wine: eight seconds of the
  // synthetic music stand in.
  (void)sample;
  (void)error;
  return ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 8 * 44100);
#else
  const std::string path = "/usr/share/sonic-pi/samples/" + sample;
  // Asks for bare samples without a WAV header, the form MakeApeFile cuts by blocks.
  const std::string command = "flac -d -s -c --force-raw-format --endian=little --sign=signed '" + path +
                              "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *error = "cannot run flac";
    return {};
  }
  Bytes pcm;
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) pcm.insert(pcm.end(), chunk, chunk + got);
  // popen starts a shell, so a missing flac shows up here as a nonzero status, not as a null pipe.
  // pclose stands first in the condition so that the pipe is closed either way.
  if (pclose(pipe) != 0 || pcm.empty()) {
    *error = "flac could not decode " + path + " (are flac and sonic-pi-samples installed?)";
    return {};
  }
  return pcm;
#endif
}

std::string ApeFileRecipe::Label() const {
  return std::to_string(blocks) + " blocks, version " + std::to_string(version) + ", level " +
         std::to_string(level) + (storedHeader ? "" : ", canonical header") +
         (terminating.empty() ? "" : ", terminating data") + (tail.empty() ? "" : ", tail");
}

std::string MakeApeFile(const ape::test::TempDir& dir, const std::string& name, const Bytes& pcm,
                        const ApeFileRecipe& recipe) {
  const std::string path = dir.Path(name);
  const size_t bytes = static_cast<size_t>(recipe.blocks) * 4;
  EXPECT_LE(bytes, pcm.size()) << "recording too short";
  // EXPECT_LE does not stop the function, so the min keeps the range inside the recording. 5000
  // blocks take 20000 bytes.
  const Bytes audio(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, pcm.size())));
  const ape::WaveFormatEx format = ape::test::PcmFormat(16, 2);
  Bytes header;
  if (recipe.storedHeader) {
    header.resize(ape::kCanonicalWavHeaderBytes);
    ape::FillWaveHeader(header.data(), static_cast<int32_t>(audio.size()), &format,
                        static_cast<int32_t>(recipe.terminating.size()));
  }
  ape::EncoderOptions options;
  options.version = recipe.version;
  options.compressionLevel = recipe.level;
  EXPECT_EQ(ape::test::EncodeFile(path, audio, format, options, recipe.storedHeader ? &header : nullptr,
                                  recipe.terminating),
            0)
      << recipe.Label();
  // Added after encoding, so the encoder knows nothing of these bytes and the stored header does
  // not count them.
  if (!recipe.tail.empty()) {
    Bytes file = ape::test::ReadFileBytes(path);
    file.insert(file.end(), recipe.tail.begin(), recipe.tail.end());
    ape::test::WriteFileBytes(path, file);
  }
  return path;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Values are copied by size, so zero bytes inside them survive and the items outlive the reader.
std::vector<Item> ReadItems(const std::string& path, int32_t* apeVersion) {
  std::unique_ptr<ape::FileIo> io(ape::CreatePlatformFileIo());
  const auto wide = ape::Utf8ToWide(path.c_str());
  EXPECT_EQ(io->Open(wide.get()), 0) << path;
  ape::ApeTag tag(io.get());
  if (apeVersion != nullptr) *apeVersion = tag.GetApeTagVersion();
  std::vector<Item> items;
  for (int32_t i = 0; i < tag.GetFieldCount(); ++i) {
    const ape::ApeTagField* f = tag.GetField(i);
    const auto* value = reinterpret_cast<const uint8_t*>(f->GetValue());
    items.push_back({ape::WideToUtf8(f->GetName()).get(), Bytes(value, value + f->GetValueSize()), f->GetFlags()});
  }
  return items;
}

// Matches case exactly. The pointer leads into `items` and is good only while that vector lives
// unchanged.
const Item* FindItem(const std::vector<Item>& items, const std::string& name) {
  for (const Item& item : items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// A fatal failure here keeps the test body from running without a recording.
void RecordingTest::SetUp() {
  std::string error;
  pcm_ = RecordingPcm("loop_garzul.flac", &error);
  ASSERT_FALSE(pcm_.empty()) << error;
}

ToolRun Shell(const ape::test::TempDir& dir, const std::string& command) { return ape::test::RunShell(dir, command); }

std::string CueSamplesDir() {
#ifdef APE_CUE_SAMPLES_DIR
  return APE_CUE_SAMPLES_DIR;
#else
  return "";
#endif
}

std::string Tool() { return Quote(std::string(APE_BINARY_DIR) + "/bin/apetool"); }

// Closes the quotes around each single quote and escapes it: a'b becomes 'a'\''b', and empty text
// becomes ''.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace tag_test
