// The tag at the end of the file as GStreamer tags, and an embedded CUE
// sheet as a table of contents, read when upstream allows random access.
#include <gtest/gtest.h>

#include <gst/tag/tag.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gst_fixtures.h"
#include "gst_test_support.h"

namespace gst_test {
namespace {

using ape::test::TempDir;

// The smallest PNG: a 1x1 image.
const Bytes kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
                    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
                    0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00,
                    0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE,
                    0x42, 0x60, 0x82};

// Tags the file with apetool: each pair is one --set NAME=VALUE (repeated
// names give an item several values), or --set-binary NAME=PATH.
void Tag(const TempDir& dir, const std::string& path, const std::vector<std::pair<std::string, std::string>>& sets,
         const std::string& binaryOption = "") {
  // Every piece goes through ShellQuote on its own, and name and value are quoted together as one
  // word, so `Album Artist=Various` reaches apetool as a single argument. `binaryOption` is
  // appended as it stands, so the caller must have quoted it.
  std::string command = ape::test::ShellQuote(APE_BINARY_DIR "/bin/apetool") + " tag -q " + ape::test::ShellQuote(path);
  for (const auto& [name, value] : sets) command += " --set " + ape::test::ShellQuote(name + "=" + value);
  if (!binaryOption.empty()) command += " " + binaryOption;
  const ape::test::ShellRun run = ape::test::RunShell(dir, command);
  // A failed ASSERT leaves only this helper: the calling test goes on with whatever state the file
  // is in, and its later failures follow from this one.
  ASSERT_EQ(0, run.status) << command << "\n" << run.err;
}

// The filesrc element offers random access, which the tag at the end of the file needs. The sink
// must be called "out", the name RunPipeline expects. The quotes keep a path with spaces in one
// piece.
std::string Decode(const std::string& path) {
  return "filesrc location=\"" + path + "\" ! apeparse ! apedec ! appsink name=out";
}

// Gives 0 for a null list as well as for an absent tag, so a check against a nonzero number also
// proves that the tag is there.
guint TagUint(const GstTagList* tags, const char* tag) {
  guint value = 0;
  return tags && gst_tag_list_get_uint(tags, tag, &value) ? value : 0;
}

// Missing is -1000 rather than 0, because 0 dB is a valid gain and must not look like an absent
// tag.
double TagDouble(const GstTagList* tags, const char* tag) {
  gdouble value = -1000;
  return tags && gst_tag_list_get_double(tags, tag, &value) ? value : -1000;
}

// Writes all the items into one file, runs it once and compares tag by tag, so items that
// disturbed each other would show as well.
TEST(Tags, EveryMappedItemBecomesItsGstreamerTag) {
  TempDir dir;
  const Fixture f = MakeFixture(dir, VersionFamilies()[0]);
  ape::test::WriteFileBytes(dir.Path("cover.png"), kPng);
  // Some values test the parsing, not just the mapping: "3/12" must split into a number and a
  // count, "-6.50 dB" must lose its unit, and the repeated Comment makes one item with two values.
  Tag(dir, f.path,
      {{"Title", "Song"},
       {"Artist", "Someone"},
       {"Album", "Record"},
       {"Album Artist", "Various"},
       {"Track", "3/12"},
       {"Disc", "2/3"},
       {"Year", "2001"},
       {"Genre", "Jazz"},
       {"Comment", "first"},
       {"Comment", "second"},
       {"Composer", "Writer"},
       {"ISRC", "USRC17607839"},
       {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"},
       {"REPLAYGAIN_TRACK_PEAK", "0.988"},
       {"REPLAYGAIN_ALBUM_GAIN", "+1,25 dB"},
       {"REPLAYGAIN_ALBUM_PEAK", "1.000000"}},
      "--set-binary " + ape::test::ShellQuote("Cover Art (Front)=" + dir.Path("cover.png")));

  const RunResult r = RunPipeline(Decode(f.path));
  ASSERT_EQ("", r.error);
  // The PCM is compared too: tag bytes taken for audio would make it differ from the fixture's.
  EXPECT_TRUE(r.pcm == f.pcm);
  ASSERT_NE(nullptr, r.tags);
  EXPECT_EQ("Song", TagString(r.tags, GST_TAG_TITLE));
  EXPECT_EQ("Someone", TagString(r.tags, GST_TAG_ARTIST));
  EXPECT_EQ("Record", TagString(r.tags, GST_TAG_ALBUM));
  EXPECT_EQ("Various", TagString(r.tags, GST_TAG_ALBUM_ARTIST));
  EXPECT_EQ(3u, TagUint(r.tags, GST_TAG_TRACK_NUMBER));
  EXPECT_EQ(12u, TagUint(r.tags, GST_TAG_TRACK_COUNT));
  EXPECT_EQ(2u, TagUint(r.tags, GST_TAG_ALBUM_VOLUME_NUMBER));
  EXPECT_EQ(3u, TagUint(r.tags, GST_TAG_ALBUM_VOLUME_COUNT));
  EXPECT_EQ("Jazz", TagString(r.tags, GST_TAG_GENRE));
  EXPECT_EQ("Writer", TagString(r.tags, GST_TAG_COMPOSER));
  EXPECT_EQ("USRC17607839", TagString(r.tags, GST_TAG_ISRC));
  EXPECT_EQ(2u, gst_tag_list_get_tag_size(r.tags, GST_TAG_COMMENT)) << "each value of a text item is one tag value";
  // The getter hands out a reference that the caller owns, hence the unref once the year is read.
  // Only the year is compared, as the item holds nothing finer.
  GstDateTime* date = nullptr;
  ASSERT_TRUE(gst_tag_list_get_date_time(r.tags, GST_TAG_DATE_TIME, &date));
  EXPECT_EQ(2001, gst_date_time_get_year(date));
  gst_date_time_unref(date);
  EXPECT_DOUBLE_EQ(-6.5, TagDouble(r.tags, GST_TAG_TRACK_GAIN));
  EXPECT_DOUBLE_EQ(0.988, TagDouble(r.tags, GST_TAG_TRACK_PEAK));
  EXPECT_DOUBLE_EQ(1.25, TagDouble(r.tags, GST_TAG_ALBUM_GAIN)) << "a decimal comma is read too";
  EXPECT_DOUBLE_EQ(1.0, TagDouble(r.tags, GST_TAG_ALBUM_PEAK));

  // This sample is owned here as well. Its caps, buffer and info are borrowed from it, so they may
  // be used only until the unref at the end of the block.
  GstSample* image = nullptr;
  ASSERT_TRUE(gst_tag_list_get_sample(r.tags, GST_TAG_IMAGE, &image));
  const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(image), 0);
  EXPECT_STREQ("image/png", gst_structure_get_name(caps)) << "caps from the image's bytes, not its name";
  // The size must be exactly the 67 bytes of kPng: anything stored around the image in the item
  // must not end up in the buffer.
  EXPECT_EQ(kPng.size(), gst_buffer_get_size(gst_sample_get_buffer(image)));
  const GstStructure* info = gst_sample_get_info(image);
  GstTagImageType type = GST_TAG_IMAGE_TYPE_NONE;
  ASSERT_NE(nullptr, info);
  // The getter writes through a gint pointer, hence the cast. `type` starts as NONE, so a lookup
  // that writes nothing cannot pass for a front cover.
  EXPECT_TRUE(gst_structure_get_enum(info, "image-type", GST_TYPE_TAG_IMAGE_TYPE, reinterpret_cast<gint*>(&type)));
  EXPECT_EQ(GST_TAG_IMAGE_TYPE_FRONT_COVER, type);
  gst_sample_unref(image);

  EXPECT_EQ("APE", TagString(r.tags, GST_TAG_AUDIO_CODEC));
  // Matches a part of the text only, so the wording around the level is free to change.
  EXPECT_NE(std::string::npos, TagString(r.tags, GST_TAG_ENCODER).find("level 2000")) << "the compression level";
  EXPECT_GT(TagUint(r.tags, GST_TAG_BITRATE), 0u);
}

// A stream read in order never sees the tag at its end; it still tells the
// codec. An ID3v1 tag alone gives its fields.
TEST(Tags, PushModeHasCodecTagsAndId3v1IsRead) {
  TempDir dir;
  const Fixture f = MakeFixture(dir, VersionFamilies()[0]);
  Tag(dir, f.path, {{"Title", "Song"}});
  // The harness gives neither a size nor seeking, so the title just written into the file cannot
  // be looked up ahead of the audio.
  const RunResult pushed = RunHarness(ape::test::ReadFileBytes(f.path), 4096);
  ASSERT_EQ("", pushed.error);
  EXPECT_TRUE(pushed.pcm == f.pcm) << "the tag's bytes after the last frame are not audio";
  EXPECT_EQ("APE", TagString(pushed.tags, GST_TAG_AUDIO_CODEC));
  // TagString gives "" for an absent tag: the title is in the file, but must not be reported in
  // this mode.
  EXPECT_EQ("", TagString(pushed.tags, GST_TAG_TITLE));

  // Starts from the bytes held in memory, which the Tag call above did not touch because it
  // changed only the file on disk. The ID3v1 block is therefore the only tag in the new file.
  Bytes id3 = f.bytes;
  // An ID3v1 tag is a block of 128 bytes with fields at fixed places: title at 3, artist at 33,
  // year at 93. The zero fill ends the short texts and leaves the album and comment empty.
  Bytes v1(128, 0);
  std::memcpy(v1.data(), "TAG", 3);
  std::memcpy(v1.data() + 3, "Old Title", 9);
  std::memcpy(v1.data() + 33, "Old Artist", 10);
  std::memcpy(v1.data() + 93, "1999", 4);
  // Byte 126 counts as a track number only because byte 125 before it is zero; otherwise both
  // would belong to the comment.
  v1[126] = 7;   // track
  v1[127] = 8;   // genre 8: Jazz
  // The block must be the last 128 bytes of the file, since readers look for it at that distance
  // from the end.
  id3.insert(id3.end(), v1.begin(), v1.end());
  ape::test::WriteFileBytes(dir.Path("id3.ape"), id3);
  const RunResult r = RunPipeline(Decode(dir.Path("id3.ape")));
  ASSERT_EQ("", r.error);
  EXPECT_TRUE(r.pcm == f.pcm);
  EXPECT_EQ("Old Title", TagString(r.tags, GST_TAG_TITLE));
  EXPECT_EQ("Old Artist", TagString(r.tags, GST_TAG_ARTIST));
  EXPECT_EQ(7u, TagUint(r.tags, GST_TAG_TRACK_NUMBER));
  EXPECT_EQ("Jazz", TagString(r.tags, GST_TAG_GENRE));
}

const char* kSheet =
    "PERFORMER \"The Band\"\r\n"
    "TITLE \"The Album\"\r\n"
    "FILE \"album.wav\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n"
    "    TITLE \"One\"\r\n"
    "    PERFORMER \"First\"\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    TITLE \"Two\"\r\n"
    "    INDEX 00 00:00:20\r\n"
    "    INDEX 01 00:00:30\r\n"
    "  TRACK 03 AUDIO\r\n"
    "    TITLE \"Three\"\r\n"
    "    PERFORMER \"Third\"\r\n"
    "    INDEX 01 00:01:00\r\n";

// The entries lie at the same times whatever the stream's rate: the
// sheet's positions count at that rate.
class Toc : public ::testing::TestWithParam<int32_t> {};

TEST_P(Toc, EmbeddedSheetListsItsTracks) {
  const int32_t rate = GetParam();
  TempDir dir;
  FixtureKind kind = VersionFamilies()[0];
  kind.rate = rate;
  // The last track starts at one second, so a stream of two seconds leaves it a length of its own.
  kind.blocks = 2 * rate;  // two seconds
  const Fixture f = MakeFixture(dir, kind);
  Tag(dir, f.path, {{"Cuesheet", kSheet}});

  const RunResult r = RunPipeline(Decode(f.path));
  ASSERT_EQ("", r.error);
  EXPECT_TRUE(r.pcm == f.pcm);
  ASSERT_NE(nullptr, r.toc);
  // The TOC has one edition at the top with the tracks below it. Both lists are borrowed from
  // `r.toc`, which `r` owns, so nothing is freed here.
  GList* editions = gst_toc_get_entries(r.toc);
  ASSERT_EQ(1u, g_list_length(editions));
  GList* tracks = gst_toc_entry_get_sub_entries(static_cast<GstTocEntry*>(editions->data));
  ASSERT_EQ(3u, g_list_length(tracks));
  struct Expected {
    const char* title;
    const char* artist;
    GstClockTime start, stop;
  };
  // For 44100 Hz this is 88200 * GST_SECOND / 44100, exactly two seconds; the rounding up changes
  // nothing at these rates.
  const GstClockTime end = gst_util_uint64_scale_ceil(2 * rate, GST_SECOND, rate);
  // A track runs from its INDEX 01 to the next track's INDEX 01, so the gap from INDEX 00 counts
  // to track 1, which stops at 400 ms and not at 20/75 s. Track 2 keeps an empty artist: the
  // sheet's own PERFORMER is not filled in.
  const Expected expected[] = {
      {"One", "First", 0, 400 * GST_MSECOND},
      {"Two", "", 400 * GST_MSECOND, GST_SECOND},
      {"Three", "Third", GST_SECOND, end},
  };
  int i = 0;
  // The list length was asserted to be 3 above, which keeps `i` inside `expected`.
  for (GList* l = tracks; l; l = l->next, ++i) {
    GstTocEntry* entry = static_cast<GstTocEntry*>(l->data);
    EXPECT_EQ(GST_TOC_ENTRY_TYPE_TRACK, gst_toc_entry_get_entry_type(entry));
    gint64 start = -1, stop = -1;
    ASSERT_TRUE(gst_toc_entry_get_start_stop_times(entry, &start, &stop));
    EXPECT_EQ(expected[i].start, static_cast<GstClockTime>(start)) << "track " << i + 1;
    EXPECT_EQ(expected[i].stop, static_cast<GstClockTime>(stop)) << "track " << i + 1;
    const GstTagList* tags = gst_toc_entry_get_tags(entry);
    EXPECT_EQ(expected[i].title, TagString(tags, GST_TAG_TITLE));
    EXPECT_EQ(expected[i].artist, TagString(tags, GST_TAG_ARTIST));
    EXPECT_EQ(static_cast<guint>(i + 1), TagUint(tags, GST_TAG_TRACK_NUMBER));
  }
  // The sheet's own TITLE belongs to the whole table, so it is looked up as the album in the TOC's
  // tags.
  EXPECT_EQ("The Album", TagString(gst_toc_get_tags(r.toc), GST_TAG_ALBUM));
}

// Both rates divide by 75 without a rest, 588 and 640 blocks a frame, so the expected times are
// exact: 30 frames are 17640 or 19200 blocks, 0.4 s either way.
INSTANTIATE_TEST_SUITE_P(Rates, Toc, ::testing::Values(44100, 48000));

}  // namespace
}  // namespace gst_test
