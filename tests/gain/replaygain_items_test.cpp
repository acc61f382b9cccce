// The texts of the ReplayGain items: written in the one form players and
// taggers agree on, read back leniently (a decimal comma too, as some
// taggers write under their locale), and nothing else taken as a value.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ape/gain/replaygain_items.h"

namespace {

TEST(ReplayGainItems, GainIsTwoDecimalsWithASignForNegativesOnly) {
  const struct {
    double db;
    const char* text;
  } cases[] = {
      {-6.54, "-6.54 dB"}, {6.54, "6.54 dB"},     {0, "0.00 dB"},       {-0.004, "0.00 dB"},
      {0.004, "0.00 dB"},  {-0.006, "-0.01 dB"},  {12.345678, "12.35 dB"}, {-23.999, "-24.00 dB"},
      {51.2, "51.20 dB"},  {-100.5, "-100.50 dB"},
  };
  for (const auto& c : cases) EXPECT_EQ(ape::FormatGain(c.db), c.text) << c.db;
}

// Six fixed decimals even for tiny values: 0.0000004 is under half of the last place, so it reads
// as zero and not in exponent form.
TEST(ReplayGainItems, PeakIsSixDecimals) {
  EXPECT_EQ(ape::FormatPeak(0.987654321), "0.987654");
  EXPECT_EQ(ape::FormatPeak(1.0), "1.000000");
  EXPECT_EQ(ape::FormatPeak(0.0), "0.000000");
  EXPECT_EQ(ape::FormatPeak(0.0000004), "0.000000");
  // The largest 16-bit sample short of full scale.
  EXPECT_EQ(ape::FormatPeak(32767.0 / 32768.0), "0.999969");
}

// The gain is -18 minus the loudness: -18 - (-11.46) gives -6.54, and -18 - (-30) gives 12.
TEST(ReplayGainItems, GainIsMeasuredAgainstMinus18Lufs) {
  EXPECT_DOUBLE_EQ(ape::ReplayGainOf(-18), 0);
  EXPECT_DOUBLE_EQ(ape::ReplayGainOf(-11.46), -6.54);
  EXPECT_DOUBLE_EQ(ape::ReplayGainOf(-30), 12);
}

TEST(ReplayGainItems, ParsesWhatTaggersWrite) {
  const struct {
    const char* text;
    std::optional<double> gain;
  } gains[] = {
      {"-6.54 dB", -6.54}, {"+3.20 dB", 3.2}, {"3.2 dB", 3.2},   {"-6.54dB", -6.54}, {"-6.54 db", -6.54},
      {"-6.54", -6.54},    {" 1.5 DB ", 1.5}, {"0", 0.0},        {".5 dB", 0.5},     {"-6.54 dB x", std::nullopt},
      {"", std::nullopt},  {"dB", std::nullopt}, {"- 6 dB", std::nullopt}, {"inf dB", std::nullopt},
      {"nan", std::nullopt}, {"1e3 dB", std::nullopt}, {"1.2.3 dB", std::nullopt}, {"-6,54 dB", -6.54}, {"6,5,4 dB", std::nullopt},
  };
  // Comparing optionals keeps "0", a real gain of zero, apart from a refused text. Exponents,
  // "inf" and "nan" must be refused although the C library's number parser takes them.
  for (const auto& c : gains) EXPECT_EQ(ape::ParseGain(c.text), c.gain) << "'" << c.text << "'";

  const struct {
    const char* text;
    std::optional<double> peak;
  } peaks[] = {
      {"0.987654", 0.987654}, {"1.000000", 1.0}, {" 1.2 ", 1.2}, {"0", 0.0},
      {"-0.5", std::nullopt}, {"0.5 dB", std::nullopt}, {"", std::nullopt}, {"peak", std::nullopt},
  };
  for (const auto& c : peaks) EXPECT_EQ(ape::ParsePeak(c.text), c.peak) << "'" << c.text << "'";
}

TEST(ReplayGainItems, WrittenTextsReadBackToTheirRoundedValues) {
  for (double db = -40; db <= 40; db += 0.37) {
    const std::optional<double> back = ape::ParseGain(ape::FormatGain(db));
    ASSERT_TRUE(back.has_value()) << db;
    // Two decimals can be off by half of the last place, 0.005; the extra 1e-12 absorbs binary
    // rounding.
    EXPECT_NEAR(*back, db, 0.005 + 1e-12) << db;
  }
  // However absurd, a value is written whole.
  for (double db : {1e300, -1.7976931348623157e308}) EXPECT_EQ(ape::ParseGain(ape::FormatGain(db)), db) << db;
}

TEST(ReplayGainItems, ReadsTheFourItemsByNameInAnyCase) {
  // The lookup compares exactly, so the reader has to ask with upper-case names. The unparsable
  // "loud" must end up like the absent album peak.
  const auto values = ape::ReadReplayGain([](const char* name) -> std::optional<std::string> {
    const std::string n = name;
    if (n == "REPLAYGAIN_TRACK_GAIN") return "-6.54 dB";
    if (n == "REPLAYGAIN_TRACK_PEAK") return "0.987654";
    if (n == "REPLAYGAIN_ALBUM_GAIN") return "loud";  // no value
    return std::nullopt;
  });
  EXPECT_EQ(values.trackGain, -6.54);
  EXPECT_EQ(values.trackPeak, 0.987654);
  EXPECT_FALSE(values.albumGain.has_value());
  EXPECT_FALSE(values.albumPeak.has_value());
  EXPECT_TRUE(values.Any());

  EXPECT_TRUE(ape::IsReplayGainItem("replaygain_album_peak"));
  EXPECT_TRUE(ape::IsReplayGainItem("ReplayGain_Track_Gain"));
  // A shared prefix is not enough, and neither is a name one letter short.
  EXPECT_FALSE(ape::IsReplayGainItem("REPLAYGAIN_REFERENCE_LOUDNESS"));
  EXPECT_FALSE(ape::IsReplayGainItem("REPLAYGAIN_TRACK_GAI"));
}

}  // namespace
