// The encoder library as the plug-in's muxer uses it: loaded at run time,
// entry points looked up by name, called in the muxer's order with its
// arguments (unknown length, level 3000, no header, no terminating data).
#include "ape/macdll/ape_compress_api.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ape/container/error_code.h"
#include "ape/encoder/compress_error.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// The path is fixed at build time through APE_BINARY_DIR, so the tests do not depend on the folder
// they are started from.
const std::string kLibrary = std::string(APE_BINARY_DIR) + "/bin/libMACDll.so";

// Loads the library afresh for each test and fills api_ with its entry points. A failed load is a
// fatal failure in SetUp, so the test body is skipped, but TearDown still runs and therefore
// checks the handle.
class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here rather than at the first call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    handle_ = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle_) << dlerror();
    api_.getInterfaceCompatibility = Find<GetInterfaceCompatibilityFn>("GetInterfaceCompatibility");
    api_.create = Find<ApeCompressCreateFn>("c_APECompress_Create");
    api_.start = Find<ApeCompressStartFn>("c_APECompress_Start");
    api_.addData = Find<ApeCompressAddDataFn>("c_APECompress_AddData");
    api_.finish = Find<ApeCompressFinishFn>("c_APECompress_Finish");
    api_.destroy = Find<ApeCompressDestroyFn>("c_APECompress_Destroy");
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }
  template <class Fn>
  Fn Find(const char* name) {
    void* symbol = dlsym(handle_, name);
    // Not fatal, so one run names every entry point that is missing.
    EXPECT_NE(nullptr, symbol) << name;
    return reinterpret_cast<Fn>(symbol);
  }

  void* handle_ = nullptr;
  ApeCompressApi api_;
};

TEST_F(LoadedLibrary, InterfaceCompatibility) {
  const struct {
    int version;
    int expected;
  } cases[] = {{3990, 0}, {3930, 0}, {3950, 0}, {3929, -1}, {3991, -1}, {0, -1}};
  // Both ends of the accepted range are probed from either side: 3930 and 3990 pass, 3929 and 3991
  // do not.
  for (const auto& c : cases) EXPECT_EQ(c.expected, api_.getInterfaceCompatibility(c.version, 0, nullptr)) << c.version;
}

TEST_F(LoadedLibrary, EncodesLikeTheMuxer) {
  TempDir dir;
  const std::string path = dir.Path("muxed.ape");
  const auto pcm = MakePcm(Signal::Music, 16, 2, 30000);
  ASSERT_EQ(0, api_.getInterfaceCompatibility(3990, 1, nullptr));
  // Starts at a non-zero value, so the check for 0 below proves that create wrote to it.
  int error = -1;
  void* encoder = api_.create(&error);
  ASSERT_NE(nullptr, encoder);
  EXPECT_EQ(0, error);
  const WaveFormatEx format = PcmFormat(16, 2);
  ASSERT_EQ(0, api_.start(encoder, path.c_str(), &format, -1, 3000, nullptr, -1));
  std::vector<uint8_t> packet;
  for (size_t at = 0; at < pcm.size(); at += 4096) {
    // The same vector is refilled for each packet, so the encoder must be done with the bytes, or
    // have copied them, when addData returns. The 120000 bytes make 29 packets of 4096 and a last
    // one of 1216.
    packet.assign(pcm.begin() + at, pcm.begin() + std::min(pcm.size(), at + 4096));
    ASSERT_EQ(0, api_.addData(encoder, packet.data(), static_cast<int>(packet.size())));
  }
  ASSERT_EQ(0, api_.finish(encoder, nullptr, 0, 0));
  api_.destroy(encoder);

  const Decoded d = DecodeFile(path);
  ASSERT_EQ(0, d.openError);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both sample vectors.
  EXPECT_TRUE(d.pcm == pcm);
  std::vector<uint8_t> canonical(44);
  // No header was stored, so the decoder has to supply the canonical one. Its sizes must match the
  // audio although the length was unknown at start.
  FillWaveHeader(canonical.data(), static_cast<int32_t>(pcm.size()), &format, 0);
  EXPECT_EQ(canonical, d.header);
}

TEST_F(LoadedLibrary, ReportsBadCalls) {
  TempDir dir;
  const WaveFormatEx format = PcmFormat(16, 2);
  void* unused = api_.create(nullptr);  // the error slot is optional
  EXPECT_NE(nullptr, unused);
  api_.destroy(unused);
  // Without an encoder, each call that returns a code reports InvalidParameter, and destroy
  // accepts null.
  EXPECT_EQ(ErrorCode::InvalidParameter, api_.start(nullptr, dir.Path("a.ape").c_str(), &format, -1, 2000, nullptr, -1));
  EXPECT_EQ(ErrorCode::InvalidParameter, api_.addData(nullptr, nullptr, 0));
  EXPECT_EQ(ErrorCode::InvalidParameter, api_.finish(nullptr, nullptr, 0, 0));
  api_.destroy(nullptr);

  void* encoder = api_.create(nullptr);
  ASSERT_NE(nullptr, encoder);
  EXPECT_EQ(CompressError::UnsupportedLevel, api_.start(encoder, dir.Path("a.ape").c_str(), &format, -1, 2500, nullptr, -1));
  // The refused start leaves the encoder unstarted: finish is out of order, and the same encoder
  // can be given another start, which gets as far as failing on the missing folder.
  EXPECT_EQ(CompressError::OutOfOrder, api_.finish(encoder, nullptr, 0, 0));
  EXPECT_EQ(CompressError::InvalidOutputFile,
            api_.start(encoder, dir.Path("no/such/folder.ape").c_str(), &format, -1, 2000, nullptr, -1));
  api_.destroy(encoder);
  // Checks both refused starts at once: neither may leave a file.
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

// The library exports the six entry points and nothing else.
TEST(MacDllExports, AreExactlyTheSixEntryPoints) {
  // A plain TEST, since nm reads the library's dynamic symbol table from the file and nothing has
  // to be loaded.
  const std::string command = "nm -D --defined-only '" + kLibrary + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char type = 0;
    char name[400] = {};
    unsigned long long address = 0;
    // Takes lines of the form address, type letter, name, and skips others. The width 399 leaves
    // room for the terminating zero in name.
    if (std::sscanf(line, "%llx %c %399s", &address, &type, name) == 3) names.insert(name);
  }
  // A failed nm must end the test here, or its missing output would look like a library without
  // exports.
  ASSERT_EQ(0, pclose(pipe));
  const std::set<std::string> expected = {"GetInterfaceCompatibility", "c_APECompress_Create",
                                          "c_APECompress_Start",       "c_APECompress_AddData",
                                          "c_APECompress_Finish",      "c_APECompress_Destroy"};
  EXPECT_EQ(expected, names);
}

}  // namespace
}  // namespace ape::test
