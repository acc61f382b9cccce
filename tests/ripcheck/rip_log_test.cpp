// Logs of Exact Audio Copy and X Lossless Decoder, written after the
// programs' own layouts (tests/ripcheck/logs/), read in every encoding the
// programs write; and what is not a log, or states nothing, refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ape/ripcheck/rip_log.h"

namespace ape {
namespace {

// Reads stored logs, or texts built from them, through ReadRipLog and holds the parsed fields
// against values known from the logs. Fixture supplies the raw bytes, in binary mode so that
// UTF-16 and line ends arrive unchanged; Read parses a log that must be accepted, and Utf8Of gives
// text that a test can edit or encode again. The refusal test calls ReadRipLog itself, since it
// needs the reason returned. A fixture that cannot be opened comes back empty, which the parser
// refuses, so Read reports it.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(APE_SOURCE_DIR) + "/tests/ripcheck/logs/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An empty string means success. ASSERT cannot be used in a function that returns a value, so
// after a refusal the test goes on with whatever the log holds; callers assert sizes before they
// index.
RipLog Read(const std::string& bytes) {
  RipLog log;
  EXPECT_EQ(ReadRipLog(bytes, &log), "");
  return log;
}

// The UTF-8 text of a UTF-16 little-endian log with its mark.
std::string Utf8Of(const std::string& utf16) {
  std::string out;
  // Starts past the two-byte mark and keeps the low byte of each pair, 41 00 giving "A". This is
  // right for ASCII only: a character above 7F would not become valid UTF-8.
  for (size_t i = 2; i + 1 < utf16.size(); i += 2) out += static_cast<char>(utf16[i]);
  return out;
}

TEST(RipLog, EacTrackRipWithV2Lines) {
  const RipLog log = Read(Fixture("eac_match.log"));
  EXPECT_EQ(log.program, RipProgram::kEac);
  EXPECT_EQ(log.version, "Exact Audio Copy V1.0 beta 3 from 29. August 2011");
  EXPECT_FALSE(log.rangeRip);
  EXPECT_EQ(log.gaps, GapPlacement::kAppendedToPrevious);
  EXPECT_TRUE(log.hasReadOffset);
  EXPECT_EQ(log.readOffset, 30);
  EXPECT_EQ(log.tocStarts, (std::vector<int64_t>{0, 750, 1680}));
  EXPECT_TRUE(log.imageCrcs.empty());
  ASSERT_EQ(log.tracks.size(), 3u);
  const LogTrack& t = log.tracks[1];
  EXPECT_EQ(t.number, 2);
  ASSERT_EQ(t.crcs.size(), 2u);
  EXPECT_EQ(t.crcs[0].label, "Test CRC");
  EXPECT_EQ(t.crcs[1].label, "Copy CRC");
  EXPECT_EQ(t.crcs[1].value, 0x64478D3Fu);
  EXPECT_FALSE(t.crcs[1].noNull);
  ASSERT_EQ(t.accurateRip.size(), 1u);
  EXPECT_EQ(t.accurateRip[0].version, 2);
  EXPECT_EQ(t.accurateRip[0].value, 0x3D84F3D5u);
  EXPECT_FALSE(t.accurateRip[0].hasDatabase);
  EXPECT_TRUE(log.warnings.empty());
}

TEST(RipLog, OlderEacWithoutNullSamplesAndV1Lines) {
  const RipLog log = Read(Fixture("eac_v1.log"));
  ASSERT_EQ(log.tracks.size(), 3u);
  for (const LogTrack& t : log.tracks) {
    for (const LogCrc& c : t.crcs) EXPECT_TRUE(c.noNull);
    ASSERT_EQ(t.accurateRip.size(), 1u);
    EXPECT_EQ(t.accurateRip[0].version, 1);
  }
  // This track's line states two values, the one computed from the rip and the differing one from
  // the database, and each must land in its own field.
  const LogAccurateRip& unverified = log.tracks[2].accurateRip[0];
  EXPECT_EQ(unverified.value, 0x636D7955u);
  EXPECT_TRUE(unverified.hasDatabase);
  EXPECT_EQ(unverified.database, 0x796FCA99u);
}

TEST(RipLog, EacRangeRipAndItsSummary) {
  const RipLog log = Read(Fixture("eac_range.log"));
  EXPECT_TRUE(log.rangeRip);
  ASSERT_EQ(log.imageCrcs.size(), 2u);
  EXPECT_EQ(log.imageCrcs[1].label, "Copy CRC");
  EXPECT_EQ(log.imageCrcs[1].value, 0x20604227u);
  ASSERT_EQ(log.tracks.size(), 3u);
  // A range rip has its CRCs for the whole image, so the tracks carry only the AccurateRip values
  // of the summary.
  EXPECT_TRUE(log.tracks[0].crcs.empty());
  ASSERT_EQ(log.tracks[2].accurateRip.size(), 1u);
  EXPECT_EQ(log.tracks[2].accurateRip[0].value, 0xD1B19AB4u);
  EXPECT_EQ(log.tracks[2].accurateRip[0].version, 2);
}

TEST(RipLog, EacGapsAppendedToTheNextTrack) {
  EXPECT_EQ(Read(Fixture("eac_gaps_next.log")).gaps, GapPlacement::kAppendedToNext);
}

TEST(RipLog, XldAllTracksAndBothSignatures) {
  const RipLog log = Read(Fixture("xld_match.log"));
  EXPECT_EQ(log.program, RipProgram::kXld);
  EXPECT_EQ(log.readOffset, 667);
  EXPECT_EQ(log.tocStarts, (std::vector<int64_t>{0, 750, 1680}));
  ASSERT_EQ(log.imageCrcs.size(), 3u);
  // The label's "skip zero" goes with the noNull flag; the image CRC before it must stay without
  // the flag.
  EXPECT_EQ(log.imageCrcs[2].label, "CRC32 hash (skip zero)");
  EXPECT_TRUE(log.imageCrcs[2].noNull);
  EXPECT_FALSE(log.imageCrcs[1].noNull);
  // The summary's "Track 01 : OK" lines are not tracks of their own.
  ASSERT_EQ(log.tracks.size(), 3u);
  const LogTrack& t = log.tracks[0];
  EXPECT_EQ(t.number, 1);
  ASSERT_EQ(t.crcs.size(), 3u);
  EXPECT_EQ(t.crcs[2].value, 0x25659BA8u);
  EXPECT_TRUE(t.crcs[2].noNull);
  ASSERT_EQ(t.accurateRip.size(), 2u);
  EXPECT_EQ(t.accurateRip[0].version, 1);
  EXPECT_EQ(t.accurateRip[0].value, 0x3C3ED1E0u);
  EXPECT_EQ(t.accurateRip[1].version, 2);
  EXPECT_EQ(t.accurateRip[1].value, 0x5CC60261u);
}

// The same log in every encoding and line end: the same figures.
TEST(RipLog, EveryEncodingReadsTheSame) {
  const std::string utf16le = Fixture("eac_match.log");
  const std::string utf8 = Utf8Of(utf16le);
  std::string utf16be = "\xFE\xFF";
  // Swaps each pair, 41 00 becoming 00 41, and starts at 2 because the big-endian mark is already
  // in place.
  for (size_t i = 2; i + 1 < utf16le.size(); i += 2) {
    utf16be += utf16le[i + 1];
    utf16be += utf16le[i];
  }
  std::string lf;
  for (char c : utf8)
    if (c != '\r') lf += c;
  std::string cr;
  // Made from the LF text, not the CR LF one: there each line end would turn into two CRs and add
  // empty lines.
  for (char c : lf) cr += c == '\n' ? '\r' : c;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-16 LE with a mark", utf16le},
      {"UTF-16 BE with a mark", utf16be},
      {"UTF-16 LE without a mark", utf16le.substr(2)},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-8, LF", lf},
      {"UTF-8, CR", cr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RipLog log = Read(c.bytes);
    ASSERT_EQ(log.tracks.size(), 3u);
    // The last track is checked, so a reading that stops early in some encoding fails.
    EXPECT_EQ(log.tracks[2].crcs.size(), 2u);
    EXPECT_EQ(log.tracks[2].accurateRip.at(0).value, 0xD1B19AB4u);
    EXPECT_EQ(log.tocStarts.size(), 3u);
  }
}

TEST(RipLog, WhatIsNotALogOrStatesNothingIsRefused) {
  const std::string eac = Utf8Of(Fixture("eac_match.log"));
  std::string german = eac;
  for (const char* from : {"Copy CRC", "Test CRC", "Accurately ripped"}) {
    // Searching again from the start ends because the replacement contains none of the three
    // phrases. The program's header stays in English, so the log is still recognised and the
    // refusal is about its language.
    for (size_t at = german.find(from); at != std::string::npos; at = german.find(from))
      german.replace(at, std::string(from).size(), "Kopie-Prüfsumme");
  }
  const struct {
    const char* name;
    // A std::string, since the binary case begins with a zero byte and needs its length of 6
    // given; as a C string it would be empty.
    std::string bytes;
    // Only a part of the message has to match. The oversized case is no log either, yet must be
    // refused for its size.
    const char* reason;
  } cases[] = {
      {"empty", "", "not a log of Exact Audio Copy or X Lossless Decoder"},
      {"a CUE sheet", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", "not a log"},
      {"binary", std::string("\x00\x01\x02\xFF\xFE\x00", 6), "not a log"},
      {"a header alone", "Exact Audio Copy V1.0 beta 3\n\nNo errors occurred\n", "states no CRC or AccurateRip value"},
      {"another language", german, "(logs are read in English)"},
      {"an XLD header alone", "X Lossless Decoder version 20121027 (149.1)\n", "states no CRC"},
      {"too large", std::string(size_t{5} << 20, 'x'), "too large for a rip log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RipLog log;
    const std::string why = ReadRipLog(c.bytes, &log);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// Lines that cannot be read are told with their line and do not stop the
// rest; a second log appended to the file is not mixed into the first.
TEST(RipLog, UnreadableLinesAndASecondLog) {
  std::string text = Utf8Of(Fixture("eac_match.log"));
  const size_t at = text.find("Copy CRC FD2B5699");
  // The 17 characters are "Copy CRC " and eight digits; the new text has six digits, too few for a
  // CRC.
  text.replace(at, 17, "Copy CRC FD2B56");
  text += "\r\nExact Audio Copy V1.0 beta 3 from 29. August 2011\r\n\r\nTrack  9\r\n     Copy CRC 12345678\r\n";
  const RipLog log = Read(text);
  ASSERT_EQ(log.tracks.size(), 3u);
  // Only the Test CRC is left on track 1, and the appended Track 9 has added no fourth track.
  EXPECT_EQ(log.tracks[0].crcs.size(), 1u);
  ASSERT_EQ(log.warnings.size(), 2u);
  EXPECT_NE(log.warnings[0].find("not a CRC: Copy CRC FD2B56"), std::string::npos) << log.warnings[0];
  EXPECT_NE(log.warnings[1].find("a second log begins here"), std::string::npos) << log.warnings[1];
}

}  // namespace
}  // namespace ape
