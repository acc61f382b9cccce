// The built DLLs as a foreign caller sees them: entry points found by
// their plain names, arguments removed by the callee as each convention
// requires, and the encoder library found the way the muxer finds it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ape/common/decompressor.h"
#include "ape/container/ape_info.h"
#include "ape/container/text_convert.h"
#include "ape/container/wave_format.h"
#include "ape/factory/decoder_factory.h"
#include "raw_call.h"
#include "windows_env.h"

namespace {

using wintest::Arg;
using wintest::RawCall;

// Holds one loaded DLL for the length of a test and releases it at scope end, so addresses from
// Entry must not be called after the object is gone. The path is built from the test program's own
// folder, which picks the built DLL and not one of the same name elsewhere. A failed load leaves a
// null handle, which is why the tests assert loaded() before they ask for an entry.
class Library {
 public:
  explicit Library(const std::wstring& file)
      : handle_(LoadLibraryW((wintest::ProgramFolder() / file).c_str())) {}
  ~Library() {
    if (handle_ != nullptr) FreeLibrary(handle_);
  }
  // A copy would release the same module reference twice.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool loaded() const { return handle_ != nullptr; }
  const void* Entry(const char* name) const {
    // The lookup matches the exported name exactly. A name exported with stdcall decoration, such
    // as FillWaveHeader@16, gives null here and fails the caller's assertion.
    return reinterpret_cast<const void*>(GetProcAddress(handle_, name));
  }

 private:
  HMODULE handle_;
};

// The top byte is widened to unsigned before its shift because a value of 0x80 or more would not
// fit a signed int; the lower three bytes always fit. Bytes 12 04 00 00 (hex) give 0x412, which is
// 1042.
uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The measurement the tests below rely on, on system functions of known
// convention.
TEST(RawCallMeasure, TellsTheConventionsApart) {
  struct Case {
    const wchar_t* dll;
    const char* name;
    std::initializer_list<uint32_t> args;
    uint32_t value, bytesRemoved;
  };
  // Seven characters, so lstrlenA and strlen both return 7 and differ only in the bytes they
  // remove: 4 against 0.
  const char text[] = "seven..";
  const Case cases[] = {
      {L"kernel32.dll", "MulDiv", {6, 7, 2}, 21, 12},      // __stdcall
      {L"kernel32.dll", "lstrlenA", {Arg(text)}, 7, 4},  // __stdcall
      {L"msvcrt.dll", "abs", {static_cast<uint32_t>(-5)}, 5, 0},  // cdecl
      {L"msvcrt.dll", "strlen", {Arg(text)}, 7, 0},                // cdecl
  };
  for (const Case& c : cases) {
    HMODULE module = GetModuleHandleW(c.dll);
    // The C runtime DLL need not be in the process already, so it is loaded when no handle is
    // found.
    if (module == nullptr) module = LoadLibraryW(c.dll);
    ASSERT_NE(module, nullptr);
    const void* function = reinterpret_cast<const void*>(GetProcAddress(module, c.name));
    ASSERT_NE(function, nullptr) << c.name;
    const auto r = RawCall(function, c.args);
    EXPECT_EQ(r.value, c.value) << c.name;
    EXPECT_EQ(r.bytesRemoved, c.bytesRemoved) << c.name;
  }
}

TEST(PluginModule, WaveHelpersAreStdcallUnderTheirPlainNames) {
  Library plugin(L"apeplugin.dll");
  ASSERT_TRUE(plugin.loaded());
  const void* fillFormat = plugin.Entry("FillWaveFormatEx");
  const void* fillHeader = plugin.Entry("FillWaveHeader");
  ASSERT_NE(fillFormat, nullptr);
  ASSERT_NE(fillHeader, nullptr);

  // The last two members are expected results: blockAlign is channels * bits / 8 and
  // bytesPerSecond is that times the rate. For 48000 Hz, 24 bits and 6 channels this is 18 and
  // 864000.
  struct Case {
    uint32_t rate, bits, channels;
    uint16_t blockAlign;
    uint32_t bytesPerSecond;
  };
  for (const Case& c : {Case{44100, 16, 2, 4, 176400}, Case{48000, 24, 6, 18, 864000},
                        Case{22050, 8, 1, 1, 22050}}) {
    ape::WaveFormatEx format;
    // The fill pattern makes a field that the function leaves unwritten fail its check, including
    // cbSize, which must be set to 0.
    std::memset(&format, 0xCD, sizeof format);
    const auto r = RawCall(fillFormat, {Arg(&format), c.rate, c.bits, c.channels});
    EXPECT_EQ(r.bytesRemoved, 16u) << "FillWaveFormatEx must remove its four arguments";
    EXPECT_EQ(r.value, 0u);
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.nChannels, c.channels);
    EXPECT_EQ(format.nSamplesPerSec, c.rate);
    EXPECT_EQ(format.nBlockAlign, c.blockAlign);
    EXPECT_EQ(format.nAvgBytesPerSec, c.bytesPerSecond);
    EXPECT_EQ(format.wBitsPerSample, c.bits);
    EXPECT_EQ(format.cbSize, 0);

    // One byte longer than the header, so that the last byte shows a write past the end.
    uint8_t header[45];
    std::memset(header, 0xCD, sizeof header);
    const auto h = RawCall(fillHeader, {Arg(header), 1000, Arg(&format), 6});
    EXPECT_EQ(h.bytesRemoved, 16u) << "FillWaveHeader must remove its four arguments";
    EXPECT_EQ(h.value, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 4), "RIFF");
    // The RIFF size leaves out its own 8 bytes of tag and size: 44 - 8 = 36, plus 1000 and 6,
    // gives 1042. The 6 counts here but not in the data size at offset 40, which stays 1000.
    EXPECT_EQ(ReadLe32(header + 4), 1000u + 6u + 36u);
    // Only the first 16 bytes of the format go into the header; cbSize, which follows them, does
    // not.
    EXPECT_EQ(std::memcmp(header + 20, &format, 16), 0);
    EXPECT_EQ(ReadLe32(header + 40), 1000u);
    EXPECT_EQ(header[44], 0xCD) << "the header is 44 bytes";
  }
}

TEST(PluginModule, PluginOpenIsCdeclAndStoresACallbackThatReturnsZero) {
  Library plugin(L"apeplugin.dll");
  ASSERT_TRUE(plugin.loaded());
  const void* open = plugin.Entry("plugin_open");
  ASSERT_NE(open, nullptr);
  // Starts null so that a non-null value afterwards proves that plugin_open stored something.
  void* slot = nullptr;
  const auto r = RawCall(open, {Arg(&slot)});
  EXPECT_EQ(r.bytesRemoved, 0u) << "plugin_open leaves its argument to the caller";
  EXPECT_EQ(r.value, 0u);
  ASSERT_NE(slot, nullptr);
  // The callback ignores whatever it is given.
  EXPECT_EQ(RawCall(slot, {}).value, 0u);
  EXPECT_EQ(RawCall(slot, {1, 2, 3}).value, 0u);
}

// Encodes through MACDll.dll, loaded by name through the library search as
// the muxer loads it, into a file whose name is ANSI text, then decodes that
// file by its wide name.
TEST(EncoderLibrary, EncodesToAnAnsiNameThatTheDecoderOpensByItsWideName) {
  // Adds the program folder to the search so that the bare name below is found. The setting
  // applies to the whole process, so it is undone straight after the load.
  SetDllDirectoryW(wintest::ProgramFolder().c_str());
  HMODULE library = LoadLibraryA("MACDll.dll");
  SetDllDirectoryW(nullptr);
  ASSERT_NE(library, nullptr);
  auto entry = [&](const char* name) { return reinterpret_cast<const void*>(GetProcAddress(library, name)); };
  const void* compatible = entry("GetInterfaceCompatibility");
  const void* create = entry("c_APECompress_Create");
  const void* start = entry("c_APECompress_Start");
  const void* add = entry("c_APECompress_AddData");
  const void* finish = entry("c_APECompress_Finish");
  const void* destroy = entry("c_APECompress_Destroy");
  // All entries are checked before the first call, since RawCall would jump to a null address.
  for (const void* e : {compatible, create, start, add, finish, destroy}) ASSERT_NE(e, nullptr);

  wintest::TempFolder folder;
  const std::wstring leaf = L"caf\u00e9.ape";
  // The whole path is converted, so the result is also empty when the folder's part cannot be
  // represented.
  const std::string ansiName = wintest::ToAnsi((folder.path() / leaf).wstring());
  if (ansiName.empty()) {
    // GTEST_SKIP returns from the test, so the library is released first.
    FreeLibrary(library);
    GTEST_SKIP() << "the ANSI code page has no \u00e9 (code page " << GetACP() << ")";
  }

  auto r = RawCall(compatible, {3990, 0, 0});
  EXPECT_EQ(r.bytesRemoved, 12u);
  EXPECT_EQ(r.value, 0u);

  int32_t error = 0;
  r = RawCall(create, {Arg(&error)});
  EXPECT_EQ(r.bytesRemoved, 4u);
  ASSERT_NE(r.value, 0u) << "error " << error;
  // Copied out because r is overwritten by each later call.
  const uint32_t encoder = r.value;

  ape::WaveFormatEx format{};
  ape::FillWaveFormatEx(&format, 44100, 16, 2);
  // Seven arguments of 4 bytes make the 28 removed below; RawCall takes at most eight.
  r = RawCall(start, {encoder, Arg(ansiName.c_str()), Arg(&format), 0xFFFFFFFFu, 3000, 0, 0xFFFFFFFFu});
  EXPECT_EQ(r.bytesRemoved, 28u);
  ASSERT_EQ(r.value, 0u);

  constexpr int kBlocks = 9000;
  std::vector<int16_t> pcm(kBlocks * 2);
  uint32_t seed = 12345;
  for (int i = 0; i < kBlocks; ++i) {
    // Unsigned arithmetic wraps, so every run produces the same sequence.
    seed = seed * 1103515245u + 12345u;
    // The ramp spans -10000 to 9999 and the top four bits of the seed add 0 to 15, so the sum fits
    // 16 bits. The other channel is minus half of it and fits too.
    pcm[2 * i] = static_cast<int16_t>((i * 37) % 20000 - 10000 + static_cast<int>(seed >> 28));
    pcm[2 * i + 1] = static_cast<int16_t>(-pcm[2 * i] / 2);
  }
  // 18000 samples of 2 bytes are 36000 bytes, so half of that in bytes equals the sample count,
  // 18000. Each call passes 9000 samples, and the second starts at sample 9000.
  const uint32_t half = static_cast<uint32_t>(pcm.size());  // bytes of half the samples
  r = RawCall(add, {encoder, Arg(pcm.data()), half});
  EXPECT_EQ(r.bytesRemoved, 12u);
  EXPECT_EQ(r.value, 0u);
  r = RawCall(add, {encoder, Arg(pcm.data() + pcm.size() / 2), half});
  EXPECT_EQ(r.value, 0u);
  r = RawCall(finish, {encoder, 0, 0, 0});
  EXPECT_EQ(r.bytesRemoved, 16u);
  EXPECT_EQ(r.value, 0u);
  r = RawCall(destroy, {encoder});
  EXPECT_EQ(r.bytesRemoved, 4u);
  // Unloaded only after the encoder is destroyed, as Destroy runs code inside the DLL.
  FreeLibrary(library);

  ASSERT_TRUE(std::filesystem::exists(folder.path() / leaf)) << "the ANSI name was not the wide one";

  std::unique_ptr<ape::WideChar[]> wide = ape::AnsiToWide(ansiName.c_str());
  int32_t infoError = 0;
  auto* info = new ape::ApeInfo(&infoError, wide.get());
  ASSERT_EQ(infoError, 0);
  int32_t decodeError = 0;
  std::unique_ptr<ape::Decompressor> decoder(ape::CreateDecompressor(info, -1, -1, &decodeError));
  ASSERT_EQ(decodeError, 0);
  ASSERT_NE(decoder, nullptr);
  // Has room for one block more than was encoded. GetData is asked for 9001 blocks, so a surplus
  // block would show in the count.
  std::vector<int16_t> back(pcm.size() + 2);
  int32_t blocks = 0;
  ASSERT_EQ(decoder->GetData(back.data(), kBlocks + 1, &blocks), 0);
  ASSERT_EQ(blocks, kBlocks);
  // Drops the spare block, since vector equality compares lengths as well.
  back.resize(pcm.size());
  EXPECT_EQ(back, pcm);
}

}  // namespace
