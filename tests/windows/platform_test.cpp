// The platform seams on Windows: the ANSI code page through the system
// converter and the processor test through CPUID.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ape/common/cpu.h"
#include "ape/container/text_convert.h"
#include "windows_env.h"

namespace {

std::u16string Wide(const std::unique_ptr<ape::WideChar[]>& text) { return std::u16string(text.get()); }

TEST(AnsiCodePage, ConvertsTheSystemCodePage) {
  struct Case {
    const wchar_t* text;
  };
  // Each text goes to the ANSI code page through the system and must come
  // back unchanged; characters the code page lacks are left out.
  for (const Case& c : {Case{L""}, Case{L"plain ascii.ape"}, Case{L"caf\u00e9"}, Case{L"\u20ac 5"},
                        Case{L"\u00c5ngstr\u00f6m \u00df"}, Case{L"\u4e2d\u6587"}}) {
    const std::string ansi = wintest::ToAnsi(c.text);
    if (ansi.empty() && c.text[0] != 0) continue;
    const std::wstring expected(c.text);
    EXPECT_EQ(Wide(ape::AnsiToWide(ansi.c_str())), std::u16string(expected.begin(), expected.end()))
        << "code page " << GetACP();
  }
}

TEST(AnsiCodePage, Windows1252BytesAboveAscii) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  // 0x80 is the euro sign and 0x9F Y with diaeresis in 1252 (not Latin-1).
  EXPECT_EQ(Wide(ape::AnsiToWide("\x80\x9f\xe9")), u"\u20ac\u0178\u00e9");
  // Through UTF-8 as tag text takes it.
  EXPECT_STREQ(ape::AnsiToUtf8("\x80").get(), "\xe2\x82\xac");
}

TEST(AnsiCodePage, MissingTextIsOnlyATerminator) {
  EXPECT_EQ(ape::AnsiToWide(nullptr)[0], 0);
}

TEST(ProcessorTest, ReportsWhatEveryProcessorRunningThisBuildHas) {
  // Any processor that runs 32-bit Windows programs today has MMX; the
  // wider instruction sets each imply the narrower.
  EXPECT_TRUE(ape::HasMmx());
  if (ape::HasSse2()) {
    EXPECT_TRUE(ape::HasMmx());
  }
  if (ape::HasAvx2()) {
    EXPECT_TRUE(ape::HasSse2());
  }
  EXPECT_EQ(ape::HasSse2(), IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0);
  EXPECT_EQ(ape::HasMmx(), IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) != 0);
}

}  // namespace
