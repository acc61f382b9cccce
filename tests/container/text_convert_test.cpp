/*
 * Checks the conversions between 16-bit text, UTF-8 and Windows-1252 with exact expected bytes.
 * Two parameterized suites cover one direction each, including the unusual results for surrogates,
 * stray bytes and sequences that are cut short. The remaining tests cover ANSI input, which
 * reaches UTF-8 by way of wide text, and a round trip that joins the encoder and the decoder.
 */
#include "ape/container/text_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ape::WideChar;

// Copies up to the first zero unit, so the converted array has to be terminated.
std::u16string Wide(const std::unique_ptr<WideChar[]>& text) { return std::u16string(text.get()); }

struct Utf8Case {
  const char* label;
  std::u16string wide;
  std::string utf8;
};

class WideUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

// The cases stand on both sides of the length limits: 0x07FF is the last unit with two bytes,
// 0x0800 the first with three. For 0x00E9 the top bits give 0xC0 | 3 = C3 and the low six give
// 0x80 | 0x29 = A9.
TEST_P(WideUtf8Test, EncodesEachUnitOnItsOwn) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(std::string(ape::WideToUtf8(c.wide.c_str()).get()), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Units, WideUtf8Test,
    ::testing::Values(Utf8Case{"empty", u"", ""}, Utf8Case{"ascii", u"Abc", "Abc"},
                      Utf8Case{"two_bytes", u"\u00E9", "\xC3\xA9"},
                      Utf8Case{"last_two_byte_unit", u"\u07FF", "\xDF\xBF"},
                      Utf8Case{"three_bytes", u"\u20AC", "\xE2\x82\xAC"},
                      Utf8Case{"first_three_byte_unit", u"\u0800", "\xE0\xA0\x80"},
                      // A surrogate pair becomes two 3-byte sequences, one per unit.
                      Utf8Case{"surrogate_pair", std::u16string{0xD83D, 0xDE00}, "\xED\xA0\xBD\xED\xB8\x80"}),
    [](const auto& param) { return std::string(param.param.label); });

struct WideCase {
  const char* label;
  std::vector<char> utf8;  // exact bytes, terminator included, nothing after it
  std::u16string wide;
};

class Utf8WideTest : public ::testing::TestWithParam<WideCase> {};

// The lead byte alone decides how many bytes are taken, and the following ones are not checked. So
// F0 82 AC gives 0 + (2 << 6) + 0x2C = 0x00AC, and 80 41 gives (0 << 6) + 1. A sequence that meets
// the terminator is dropped, and the text before it is kept.
TEST_P(Utf8WideTest, DecodesByLeadByteSpans) {
  const WideCase& c = GetParam();
  // The input lives in a buffer of exactly its size, so a read past the
  // terminator shows under the address sanitizer.
  std::vector<char> exact(c.utf8);
  EXPECT_EQ(Wide(ape::Utf8ToWide(exact.data())), c.wide);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, Utf8WideTest,
    ::testing::Values(WideCase{"empty", {0}, u""}, WideCase{"ascii", {'h', 'i', 0}, u"hi"},
                      WideCase{"two_bytes", {'\xC3', '\xA9', 0}, u"\u00E9"},
                      WideCase{"three_bytes", {'\xE2', '\x82', '\xAC', 0}, u"\u20AC"},
                      // Only the low 4 bits of a 3-byte lead count: F0 behaves as E0.
                      WideCase{"four_byte_lead_taken_as_three", {'\xF0', '\x82', '\xAC', 0}, u"\u00AC"},
                      // A continuation byte as lead spans two bytes.
                      WideCase{"stray_continuation", {'\x80', 'A', 0}, std::u16string{0x0001}},
                      WideCase{"cut_two_byte", {'a', '\xC3', 0}, u"a"},
                      WideCase{"cut_three_byte", {'a', '\xE2', '\x82', 0}, u"a"},
                      WideCase{"cut_three_byte_early", {'\xE2', 0}, u""}),
    [](const auto& param) { return std::string(param.param.label); });

// A null input gives an empty text, not a null pointer, so the result can be read without a check.
TEST(AnsiToWideTest, MissingTextGivesOnlyTheTerminator) {
  auto wide = ape::AnsiToWide(nullptr);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], 0);
}

// Bytes 0x80 to 0x9F need a table, such as 0x80 for the euro sign. The unassigned 0x81 and 0x8D
// keep their own value, as do bytes from 0xA0 up.
TEST(AnsiToWideTest, UsesWindows1252) {
  struct Case {
    unsigned char byte;
    char16_t unit;
  };
  const Case cases[] = {{0x41, u'A'},    {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D},
                        {0x92, 0x2019},  {0x99, 0x2122}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
                        {0xFF, 0x00FF}};
  for (const Case& c : cases) {
    // Where char is signed, 0x80 arrives as -128, so the converter must treat it as unsigned.
    const char text[2] = {static_cast<char>(c.byte), 0};
    auto wide = ape::AnsiToWide(text);
    EXPECT_EQ(wide[0], c.unit) << "byte 0x" << std::hex << int(c.byte);
    EXPECT_EQ(wide[1], 0);
  }
}

TEST(AnsiToUtf8Test, ConvertsThroughWide) {
  EXPECT_STREQ(ape::AnsiToUtf8("caf\xE9 \x80").get(), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_STREQ(ape::AnsiToUtf8("").get(), "");
}

TEST(TextRoundTripTest, EveryBmpUnitOutsideSurrogatesSurvives) {
  std::u16string all;
  // Starts at 1 because a zero unit would end the text early.
  for (uint32_t c = 1; c < 0x10000; ++c) {
    if (c < 0xD800 || c >= 0xE000) all.push_back(static_cast<char16_t>(c));
  }
  EXPECT_EQ(Wide(ape::Utf8ToWide(ape::WideToUtf8(all.c_str()).get())), all);
}

}  // namespace
