// Inputs of the decoding jobs: a stream is read whole, into memory or past
// a limit into a temporary file, and read back through readers of their own;
// named inputs say why they cannot be opened.
#include "ape/codec/input_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ape/container/error_code.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return out;
}

// Everything through a FileIo: seeks from each origin and reads across the end.
std::vector<uint8_t> ReadBack(FileIo* io, size_t size) {
  std::vector<uint8_t> out(size);
  EXPECT_EQ(io->GetSize(), static_cast<int32_t>(size));
  EXPECT_EQ(io->Seek(-static_cast<int32_t>(size), SeekOrigin::End), 0);
  uint32_t got = 0;
  EXPECT_EQ(io->Read(out.data(), static_cast<uint32_t>(size / 2), &got), 0);
  EXPECT_EQ(got, size / 2);
  EXPECT_EQ(io->Seek(0, SeekOrigin::Current), 0);
  EXPECT_EQ(io->GetPosition(), static_cast<int32_t>(size / 2));
  std::vector<uint8_t> rest(size);
  EXPECT_EQ(io->Read(rest.data(), static_cast<uint32_t>(size), &got), 0);  // short at the end
  EXPECT_EQ(got, size - size / 2);
  std::copy(rest.begin(), rest.begin() + static_cast<long>(got), out.begin() + static_cast<long>(size / 2));
  EXPECT_EQ(io->Seek(-1, SeekOrigin::Begin), -1);  // refused, position kept
  EXPECT_EQ(io->GetPosition(), static_cast<int32_t>(size));
  return out;
}

TEST(StreamInput, HeldInMemoryOrInATemporaryFileAlike) {
  TempDir dir;
  const std::vector<uint8_t> bytes = Bytes(3 * 1048576 + 17);  // several read chunks
  WriteFileBytes(dir.Path("in.bin"), bytes);
  for (int64_t memoryLimit : {int64_t{1} << 30, int64_t{1000}, int64_t{0}}) {
    SCOPED_TRACE(memoryLimit);
    FILE* stream = std::fopen(dir.Path("in.bin").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::string error;
    std::shared_ptr<ByteSource> source =
        ReadStream(stream, "standard input", memoryLimit, InputSource::kMaxStreamBytes, &error);
    std::fclose(stream);
    ASSERT_NE(source, nullptr) << error;
    // Two readers keep positions of their own.
    std::unique_ptr<FileIo> a = NewByteSourceReader(source), b = NewByteSourceReader(source);
    EXPECT_EQ(b->Seek(100, SeekOrigin::Begin), 0);
    EXPECT_TRUE(ReadBack(a.get(), bytes.size()) == bytes);
    EXPECT_EQ(b->GetPosition(), 100);
  }
}

TEST(StreamInput, MoreThanTheLimitIsRefused) {
  TempDir dir;
  WriteFileBytes(dir.Path("in.bin"), Bytes(5000));
  for (int64_t memoryLimit : {int64_t{1} << 30, int64_t{100}}) {
    FILE* stream = std::fopen(dir.Path("in.bin").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::string error;
    EXPECT_EQ(ReadStream(stream, "standard input", memoryLimit, 4999, &error), nullptr);
    std::fclose(stream);
    EXPECT_EQ(error, "standard input: more than 4999 bytes");
  }
}

TEST(NamedInput, SaysWhyItCannotBeOpened) {
  TempDir dir;
  WriteFileBytes(dir.Path("file.ape"), Bytes(10));
  // The system's words differ between systems; the rest is ours.
  struct Case {
    std::string path;
    std::string error;  // the start of the message, and what follows is the reason
  };
  const Case cases[] = {
      {dir.Path("file.ape"), ""},
      {dir.Path("missing.ape"), dir.Path("missing.ape") + ": cannot open: "},
      {dir.path(), dir.path() + ": cannot open: it is a folder"},
      {dir.Path("file.ape/x"), dir.Path("file.ape/x") + ": cannot open: "},
  };
  for (const Case& c : cases) {
    std::string error;
    std::unique_ptr<InputSource> input = InputSource::Open(c.path, &error);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    const bool reasonFollows = !c.error.empty() && c.error.back() == ' ';
    if (reasonFollows) {
      EXPECT_GT(error.size(), c.error.size()) << error;
    }
    EXPECT_EQ(input != nullptr, c.error.empty());
    if (input == nullptr) continue;
    EXPECT_FALSE(input->IsStream());
    std::unique_ptr<FileIo> io = input->NewReader(&error);
    ASSERT_NE(io, nullptr) << error;
    EXPECT_EQ(io->GetSize(), 10);
  }
}

}  // namespace
}  // namespace ape::test
