// The mapping between FLAC metadata and APE items, both ways, and the
// cue-sheet block written out as a sheet and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ape/convert/cue_sheet_text.h"
#include "ape/convert/picture_info.h"
#include "ape/convert/tag_bytes.h"
#include "ape/convert/tag_mapping.h"
#include "ape/convert/tag_read.h"

namespace ape {
namespace {

using Comments = std::vector<std::pair<std::string, std::string>>;

// Runs the FLAC to APE direction with a fixed 44100 rate and sheet name, so the mapping tests vary
// only the comments. Notes about dropped values go to a local vector unless the caller passes one
// to check.
TagItems ToApe(const Comments& comments, std::vector<std::string>* notes = nullptr) {
  FlacMetadata flac;
  flac.comments = comments;
  std::vector<std::string> ignored;
  return FlacToApeTags(flac, 44100, "x.ape", notes != nullptr ? notes : &ignored);
}

// The opposite direction, for a stream of 441000 samples, which is ten seconds at 44100. Just the
// comments are returned: a test that expects pictures or a cue-sheet block has to call
// ApeToFlacTags itself.
Comments ToFlac(const TagItems& items, std::vector<std::string>* notes = nullptr) {
  std::vector<std::string> ignored;
  return ApeToFlacTags(items, 44100, 441000, notes != nullptr ? notes : &ignored).comments;
}

// Built by count because a plain "\0" literal would convert to an empty string, and the joined
// values would then lose their separator.
const std::string kNul(1, '\0');

TEST(TagMapping, CommentsBecomeItemsAsListedAndComeBack) {
  const struct {
    Comments flac;
    TagItems ape;
  } cases[] = {
      {{{"TITLE", "Song"}, {"ARTIST", "A"}, {"ALBUM", "B"}, {"ALBUMARTIST", "C"}, {"DATE", "1999"}},
       {{"Title", "Song"}, {"Artist", "A"}, {"Album", "B"}, {"Album Artist", "C"}, {"Year", "1999"}}},
      {{{"GENRE", "Jazz"}, {"COMMENT", "x"}, {"COMPOSER", "Y"}},
       {{"Genre", "Jazz"}, {"Comment", "x"}, {"Composer", "Y"}}},
      // A number and its total become "n/total".
      {{{"TRACKNUMBER", "3"}, {"TRACKTOTAL", "12"}, {"DISCNUMBER", "1"}, {"DISCTOTAL", "2"}},
       {{"Track", "3/12"}, {"Disc", "1/2"}}},
      {{{"TRACKNUMBER", "07"}}, {{"Track", "07"}}},
      // Several values of one name share one item, zero bytes between.
      {{{"ARTIST", "A"}, {"ARTIST", "B"}, {"TITLE", "T"}}, {{"Artist", "A" + kNul + "B"}, {"Title", "T"}}},
      // Other names are kept as they are, whatever their case.
      {{{"replaygain_track_gain", "-3.1 dB"}, {"MUSICBRAINZ_TRACKID", "abc"}},
       {{"replaygain_track_gain", "-3.1 dB"}, {"MUSICBRAINZ_TRACKID", "abc"}}},
      {{{"CUESHEET", "FILE \"a.wav\" WAVE\n"}}, {{"Cuesheet", "FILE \"a.wav\" WAVE\n"}}},
  };
  // Each row is checked in both directions, so a new row must survive the round trip exactly, in
  // order and in the case of its names. Input that is normalised on the way belongs in a one-way
  // test such as the next one.
  for (const auto& c : cases) {
    EXPECT_EQ(ToApe(c.flac), c.ape);
    EXPECT_EQ(ToFlac(c.ape), c.flac);
  }
}

// One way only: "artist" matches ARTIST despite its case, and its value moves up past the title.
// Converting back would give ARTIST, ARTIST, TITLE, so neither the old order nor the old spelling
// can be recovered.
TEST(TagMapping, ValuesOfOneNameGatherAtTheFirst) {
  EXPECT_EQ(ToApe({{"ARTIST", "A"}, {"TITLE", "T"}, {"artist", "B"}}),
            (TagItems{{"Artist", "A" + kNul + "B"}, {"Title", "T"}}));
}

TEST(TagMapping, NumbersThatCannotMergeStayApart) {
  // Two track numbers, or one that already holds a slash, keep the total
  // as its own item so that nothing is merged that cannot be undone.
  EXPECT_EQ(ToApe({{"TRACKNUMBER", "1"}, {"TRACKNUMBER", "2"}, {"TRACKTOTAL", "9"}}),
            (TagItems{{"Track", "1" + kNul + "2"}, {"TRACKTOTAL", "9"}}));
  EXPECT_EQ(ToApe({{"TRACKNUMBER", "1/9"}, {"TRACKTOTAL", "9"}}), (TagItems{{"Track", "1/9"}, {"TRACKTOTAL", "9"}}));
  EXPECT_EQ(ToApe({{"TRACKTOTAL", "9"}}), (TagItems{{"TRACKTOTAL", "9"}}));
  // An APE track with odd text comes back as it was.
  for (const std::string track : {"1/2/3", "3/", "/5", "A side"}) {
    // Starts from the APE side, so whatever ToFlac makes of the slash must be joined again without
    // change. "3/" must not lose its slash, nor "/5" its empty number.
    EXPECT_EQ(ToApe(ToFlac({{"Track", track}})), (TagItems{{"Track", track}})) << track;
  }
}

TEST(TagMapping, NamesOneSideCannotHoldAreLeftOutAndSaid) {
  std::vector<std::string> notes;
  // A one-letter name and the reserved name TAG are not allowed as APE keys, and EMPTY has no
  // value to store. Each of the three leaves one note, while OK passes through.
  EXPECT_EQ(ToApe({{"X", "1"}, {"TAG", "2"}, {"OK", "3"}, {"EMPTY", ""}}, &notes), (TagItems{{"OK", "3"}}));
  EXPECT_EQ(notes.size(), 3u);
  notes.clear();
  // A FLAC comment is stored as NAME=value, so a name cannot hold '=', and '~' lies just past the
  // last character permitted in a name.
  EXPECT_EQ(ToFlac({{"A=B", "1"}, {"Tilde~", "2"}, {"Fine", "3"}}, &notes), (Comments{{"Fine", "3"}}));
  EXPECT_EQ(notes.size(), 2u);
  notes.clear();
  // The explicit length of 3 keeps the zero byte inside the value. A binary item that is not a
  // picture has no text form, so it is dropped with one note.
  EXPECT_TRUE(ToFlac({{"Lyrics File", std::string("x\0y", 3), TagItem::kBinary}}, &notes).empty());
  EXPECT_EQ(notes.size(), 1u);
}

// Builds just enough of a PNG for a header reader: the 8-byte signature, the IHDR length and name,
// then 13 bytes of header data. What follows is filler, so no test may decode the image.
std::string Png(uint32_t width, uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (uint32_t v : {width, height}) {
    // PNG stores numbers with the high byte first: 640 is 0x280 and comes out as 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>(v >> shift);
  }
  png += std::string("\x08\x02\0\0\0", 5);  // 8 bits, RGB
  png += "rest of the image";
  return png;
}

TEST(TagMapping, PicturesBecomeCoverArtItemsAndComeBack) {
  FlacMetadata flac;
  FlacPicture front;
  front.type = 3;
  front.mime = "image/png";
  front.width = 640;
  front.height = 480;
  front.depth = 24;
  front.data = Png(640, 480);
  FlacPicture back = front;
  back.type = 4;
  // This description already looks like a file name and is used as the item's name. The front
  // picture has no description, so it gets "cover.png", which must turn back into an empty
  // description for the pictures to compare equal.
  back.description = "scan of the back.png";
  flac.pictures = {front, back};
  std::vector<std::string> notes;
  const TagItems items = FlacToApeTags(flac, 44100, "x.ape", &notes);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (TagItem{"Cover Art (Front)", "cover.png" + kNul + front.data, TagItem::kBinary}));
  EXPECT_EQ(items[1], (TagItem{"Cover Art (Back)", "scan of the back.png" + kNul + back.data, TagItem::kBinary}));
  // The items carry no width, height or depth fields, so these must be read again from the PNG
  // header inside the data. That is why the image needs a real header that agrees with the values
  // set above.
  const FlacMetadata again = ApeToFlacTags(items, 44100, 1000, &notes);
  EXPECT_EQ(again.pictures, flac.pictures);
  EXPECT_TRUE(notes.empty());
}

TEST(TagMapping, PictureHeadersGiveTypeAndSize) {
  // The first segment's length of 4 counts its own two bytes, so the reader skips "xx" to reach FF
  // C0. There the height comes before the width: 0x0120 is 288 and 0x0280 is 640. Three components
  // of 8 bits give depth 24.
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x04xx\xFF\xC0\x00\x11\x08\x01\x20\x02\x80\x03", 19);
  // GIF sizes have the low byte first, so 10 00 is 16 and 20 00 is 32. The low three bits of 0x85
  // are 5, which means 2^(5+1) = 64 colours.
  const std::string gif = std::string("GIF89a\x10\x00\x20\x00\x85\x00\x00", 13);
  const struct {
    std::string image;
    PictureInfo info;
  } cases[] = {{Png(3, 5), {"image/png", 3, 5, 24, 0}},
               {jpeg, {"image/jpeg", 640, 288, 24, 0}},
               {gif, {"image/gif", 16, 32, 24, 64}},
               {"BMxxxx", {"image/bmp", 0, 0, 0, 0}},
               {"plain text", {"", 0, 0, 0, 0}},
               {Png(3, 5).substr(0, 20), {"image/png", 0, 0, 0, 0}}};
  // The last row cuts the PNG after 20 bytes, right behind the width. The type is still known, but
  // a half-read size must be reported as all zeros.
  for (const auto& c : cases) {
    const PictureInfo info = ReadPictureInfo(c.image);
    EXPECT_EQ(info.mime, c.info.mime);
    EXPECT_EQ(info.width, c.info.width);
    EXPECT_EQ(info.height, c.info.height);
    EXPECT_EQ(info.depth, c.info.depth);
    EXPECT_EQ(info.colors, c.info.colors);
  }
}

// A two-track sheet shared by the tests below. Positions count samples, and 588 samples are one
// cue frame, 1/75 second at 44100. Every offset is a multiple of 588, without which the sheet
// could not be written as minutes, seconds and frames.
FlacCueSheet CdSheet() {
  FlacCueSheet sheet;
  sheet.catalog = "1234567890123";
  sheet.leadIn = 88200;
  sheet.isCd = true;
  FlacCueTrack one;
  one.number = 1;
  one.isrc = "USABC9900001";
  one.indices = {{0, 1}};
  FlacCueTrack two;
  two.number = 2;
  two.offset = 588 * 75 * 61;  // 1:01:00
  two.preEmphasis = true;
  // Index offsets count from the start of their track: 150 frames are two seconds, so index 1 of a
  // track at 01:01:00 is written as 01:03:00.
  two.indices = {{0, 0}, {588 * 150, 1}};
  FlacCueTrack leadOut;
  leadOut.number = 170;
  leadOut.offset = 588 * 75 * 200;
  sheet.tracks = {one, two, leadOut};
  return sheet;
}

TEST(CueSheetText, CdSheetIsWrittenAndReadBack) {
  const FlacCueSheet sheet = CdSheet();
  const std::optional<std::string> text = CueSheetBlockToText(sheet, 44100, "album.ape");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "CATALOG 1234567890123\r\nFILE \"album.ape\" WAVE\r\n  TRACK 01 AUDIO\r\n    ISRC USABC9900001\r\n"
            "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    FLAGS PRE\r\n    INDEX 00 01:01:00\r\n"
            "    INDEX 01 01:03:00\r\n");
  std::string name;
  // The text has no line for the lead-out, so its offset is handed in as the total length. The
  // file name travels the other way: the block has no place for it, and it comes back through the
  // last argument.
  EXPECT_EQ(CueSheetTextToBlock(*text, 44100, sheet.tracks.back().offset, &name), sheet);
  EXPECT_EQ(name, "album.ape");
}

TEST(CueSheetText, ASheetIsCdAudioOnlyWhenItsLengthIsToo) {
  // The same positions over a length that does not end on a sector: not a
  // CD sheet, and read back as such.
  FlacCueSheet notCd = CdSheet();
  notCd.isCd = false;
  // The length becomes 8820100 samples, which leaves 100 over after 15000 whole frames.
  notCd.tracks.back().offset += 100;
  std::string name;
  const std::optional<std::string> text = CueSheetBlockToText(notCd, 44100, "a.ape");
  ASSERT_TRUE(text);
  EXPECT_EQ(CueSheetTextToBlock(*text, 44100, notCd.tracks.back().offset, &name), notCd);
  // At 48 kHz too.
  FlacCueSheet other = notCd;
  for (FlacCueTrack& track : other.tracks) {
    // At 48000 a frame is 640 samples. Dividing first turns the offset into whole frames, which
    // also drops the extra 100 samples of the lead-out: 8820100 / 588 * 640 = 9600000.
    track.offset = track.offset / 588 * 640;
    for (FlacCueIndex& index : track.indices) index.offset = index.offset / 588 * 640;
  }
  // The lead-out number expected at this rate is 255, while the 44100 sheet above keeps 170
  // although it is not CD audio either.
  other.tracks.back().number = 255;
  EXPECT_EQ(CueSheetTextToBlock(*CueSheetBlockToText(other, 48000, "a.ape"), 48000, other.tracks.back().offset, &name),
            other);
}

TEST(CueSheetText, WhatTheFormCannotHoldGivesNothing) {
  FlacCueSheet offFrame = CdSheet();
  // One sample past a frame has no mm:ss:ff form, and rounding it would change the block.
  offFrame.tracks[1].offset += 1;
  EXPECT_FALSE(CueSheetBlockToText(offFrame, 44100, "a.ape"));
  // A quote in the name would end the quoted FILE name early.
  EXPECT_FALSE(CueSheetBlockToText(CdSheet(), 44100, "quote\".ape"));
  // Sheets written by people: titles, other line ends, a track without an
  // index; none is taken for a block.
  std::string name;
  for (const std::string text : {"FILE \"a.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"x\"\r\n    INDEX 01 00:00:00\r\n",
                                 "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
                                 "FILE \"a.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n",
                                 "FILE \"a.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:61:00\r\n", ""}) {
    EXPECT_FALSE(CueSheetTextToBlock(text, 44100, 441000, &name)) << text;
  }
}

TEST(TagMapping, CuesheetBecomesTheBlockOnlyWhenTheBlockHoldsItExactly) {
  const std::string exact = *CueSheetBlockToText(CdSheet(), 44100, "album.ape");
  std::vector<std::string> notes;
  // The total length must equal the sheet's lead-out offset, or the block read back would differ
  // from CdSheet().
  FlacMetadata flac = ApeToFlacTags({{"Cuesheet", exact}}, 44100, CdSheet().tracks.back().offset, &notes);
  EXPECT_EQ(flac.cueSheet, CdSheet());
  EXPECT_TRUE(flac.comments.empty());
  // and back: the block is written out as the same text
  flac.cueSheetText.clear();
  // With the stored text cleared, the sheet can come only from the block, and the name passed here
  // must match the one in the original text.
  EXPECT_EQ(FlacToApeTags(flac, 44100, "album.ape", &notes), (TagItems{{"Cuesheet", exact}}));

  const std::string written = "REM GENRE Jazz\r\n" + exact;
  // A block cannot hold the REM line, so the whole text stays a comment, unchanged, instead of
  // becoming a block that loses it.
  flac = ApeToFlacTags({{"Cuesheet", written}}, 44100, 441000, &notes);
  EXPECT_FALSE(flac.cueSheet);
  EXPECT_EQ(flac.comments, (Comments{{"CUESHEET", written}}));
  // Not CD audio: a block all the same, not a CD one.
  flac = ApeToFlacTags({{"Cuesheet", exact}}, 48000, 48000 * 300, &notes);
  ASSERT_TRUE(flac.cueSheet);
  EXPECT_FALSE(flac.cueSheet->isCd);
}

TEST(TagBytes, ItemsReadBackThroughOurTagReader) {
  const TagItems items = {{"Title", "Song"}, {"Artist", "A" + kNul + "B"},
                          {"Cover Art (Front)", "c.png" + kNul + "PNG", TagItem::kBinary},
                          {"Locked", "x", TagItem::kReadOnly}};
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(BuildTagBytes(items, &bytes, &error)) << error;
  std::vector<uint8_t> file = bytes;
  // Puts 100 bytes of filler in front, so the reader has to find the tag from the end of the file.
  // The comparison covers the binary and read-only types as well as names and values.
  file.insert(file.begin(), 100, 0x55);
  EXPECT_EQ(ReadTrailingTag(file), items);

  // No items is a success, and it must clear the bytes left over from the call above.
  EXPECT_TRUE(BuildTagBytes({}, &bytes, &error));
  EXPECT_TRUE(bytes.empty());
  // A name too short for a key is an error here, whereas FlacToApeTags leaves such a name out with
  // a note. The next item fails for its size, 17 MiB.
  EXPECT_FALSE(BuildTagBytes({{"X", "1"}}, &bytes, &error));
  EXPECT_FALSE(BuildTagBytes({{"Big", std::string(17 << 20, 'x')}}, &bytes, &error));
}

}  // namespace
}  // namespace ape
