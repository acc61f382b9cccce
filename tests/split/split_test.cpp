// Albums of our encoder made from real recordings, split by their sheets:
// the tracks' PCM joined is the album's, every track tagged from the sheet,
// in both formats; outputs that may not be written stop everything first.
#include "ape/split/split_job.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ape/container/ape_info.h"
#include "ape/container/ape_tag_editor.h"
#include "ape/container/text_convert.h"
#include "tests/split/split_test_support.h"

namespace {

using ape::test::ReadFileBytes;
using ape::test::TempDir;
using ape::test::WriteFileBytes;
using split_test::ApeTagOf;
using split_test::CdTime;
using split_test::kBlocksPerCdFrame;
using split_test::ReadWav;
using split_test::Reported;
using split_test::Split;
using split_test::WavParts;
using tag_test::Bytes;
using tag_test::Text;

// The album of three recordings as one APE file at level 3000.
class SplitTest : public split_test::RecordingAlbumTest {
 protected:
  // Encodes the base fixture's recordings as album.ape. An ASSERT that fails inside the base SetUp
  // only returns from that function, so HasFatalFailure is asked before anything is encoded.
  void SetUp() override {
    RecordingAlbumTest::SetUp();
    if (HasFatalFailure()) return;
    ape::EncoderOptions options;
    // Not 2000, the level a split uses for images that are not APE, so the first test can tell
    // that an APE album's own level was carried over.
    options.compressionLevel = 3000;
    ASSERT_EQ(ape::test::EncodeFile(dir_.Path("album.ape"), album_, ape::test::PcmFormat(16, 2), options), 0);
  }

  // `track` counts from 0, so Index(1) is the start of track 2. A sheet can only give times in CD
  // frames, so the exact comparisons below need starts_ to lie on whole frames.
  std::string Index(int track) const { return CdTime(starts_[track]); }

  // FILE names album.wav although the image is album.ape, so the split has to find it by its stem.
  // Track 2's INDEX 00 is its INDEX 01 with the frames set to zero: 00:05:37 would give 00:05:00,
  // a gap of at most 74 frames that can't come after the INDEX 01. The slash in its title and the
  // UTF-8 in its performer try out file names and tags.
  std::string Sheet() const {
    return "REM GENRE Ambient\nREM DATE 2020\nREM COMMENT \"Made here\"\nPERFORMER \"Sonic Pi\"\nTITLE \"Samples\"\n"
           "FILE \"album.wav\" WAVE\n"
           "  TRACK 01 AUDIO\n    TITLE \"Amen\"\n    INDEX 01 " + Index(0) + "\n"
           "  TRACK 02 AUDIO\n    TITLE \"Garzul / Loop\"\n    PERFORMER \"Caf\xC3\xA9 Band\"\n"
           "    INDEX 00 " + Index(1).substr(0, 6) + "00\n    INDEX 01 " + Index(1) + "\n"
           "  TRACK 03 AUDIO\n    TITLE \"Lunar Land\"\n    INDEX 01 " + Index(2) + "\n";
  }
};

// Checks each track's length against starts_ and then the joined PCM against the album, so a block
// lost, doubled or given to the wrong track shows up in one or the other.
TEST_F(SplitTest, TracksJoinedAreTheAlbumAndCarryTheSheetsTags) {
  WriteFileBytes(dir_.Path("album.cue"), Text(Sheet()));
  // The slash of track 2's title becomes an underscore in the file name, while the tags checked
  // below keep it.
  const char* names[] = {"01 - Amen", "02 - Garzul _ Loop", "03 - Lunar Land"};
  for (ape::TrackFormat format : {ape::TrackFormat::Ape, ape::TrackFormat::Wav}) {
    const bool ape = format == ape::TrackFormat::Ape;
    ape::SplitOptions options;
    options.format = format;
    options.outputDir = dir_.Path(ape ? "ape" : "wav");
    const Reported r = Split(dir_.Path("album.cue"), options);
    ASSERT_EQ(r.result.status, ape::kJobOk) << r.result.message;
    // Must be fatal: the loop below indexes r.tracks up to 2.
    ASSERT_EQ(r.tracks.size(), 3u);
    Bytes joined;
    for (int i = 0; i < 3; ++i) {
      const std::string path = options.outputDir + "/" + names[i] + (ape ? ".ape" : ".wav");
      EXPECT_EQ(r.tracks[i].output, path);
      EXPECT_EQ(r.tracks[i].result.status, ape::kJobOk) << r.tracks[i].result.message;
      Bytes pcm;
      if (ape) {
        const ape::test::Decoded decoded = ape::test::DecodeFile(path);
        EXPECT_TRUE(decoded.failedFrames.empty());
        pcm = decoded.pcm;
        std::map<std::string, std::string> tag = ApeTagOf(path);
        const std::map<std::string, std::string> expected = {
            {"Title", i == 0 ? "Amen" : i == 1 ? "Garzul / Loop" : "Lunar Land"},
            {"Artist", i == 1 ? "Caf\xC3\xA9 Band" : "Sonic Pi"},
            {"Album", "Samples"},
            {"Album Artist", "Sonic Pi"},
            {"Track", std::to_string(i + 1) + "/3"},
            {"Year", "2020"},
            {"Genre", "Ambient"},
            {"Comment", "Made here"}};
        // Compares the whole map, so a field too many fails as well as one missing or wrong. The
        // WAV branch looks only at the fields it names.
        EXPECT_EQ(tag, expected) << path;
        int32_t error = 0;
        ape::ApeInfo info(&error, ape::Utf8ToWide(path.c_str()).get());
        // options.level is left alone here, which is what makes the split take the level of the
        // source.
        EXPECT_EQ(info.GetInfo(ape::InfoId::CompressionLevel), 3000);  // the album's
      } else {
        const WavParts wav = ReadWav(path);
        pcm = wav.pcm;
        EXPECT_EQ(wav.info.at("INAM"), i == 0 ? "Amen" : i == 1 ? "Garzul / Loop" : "Lunar Land");
        EXPECT_EQ(wav.info.at("IART"), i == 1 ? "Caf\xC3\xA9 Band" : "Sonic Pi");
        EXPECT_EQ(wav.info.at("IPRD"), "Samples");
        EXPECT_EQ(wav.info.at("ITRK"), std::to_string(i + 1));
        EXPECT_EQ(wav.info.at("ICRD"), "2020");
      }
      // Each track starts at its INDEX 01 (the gap before track 2 is track 1's).
      const int32_t end = starts_[i + 1];
      // A block is four bytes, 16 bits in two channels; audioBlocks counts blocks and pcm.size()
      // bytes. For the last track starts_[3] stands for the album's end.
      EXPECT_EQ(pcm.size(), static_cast<size_t>(end - starts_[i]) * 4) << path;
      EXPECT_EQ(r.tracks[i].result.audioBlocks, end - starts_[i]);
      joined.insert(joined.end(), pcm.begin(), pcm.end());
    }
    EXPECT_TRUE(joined == album_) << (ape ? "ape" : "wav");
  }
}

// The files of the single-threaded run are the measure for the others, compared byte for byte,
// headers and tags included. Eight threads are more than there are tracks. The level asked, 1000,
// differs from the album's 3000, so it can't have been inherited.
TEST_F(SplitTest, EveryThreadCountWritesTheSameFilesAtTheLevelAsked) {
  WriteFileBytes(dir_.Path("album.cue"), Text(Sheet()));
  std::vector<Bytes> first;
  for (int32_t threads : {1, 3, 8}) {
    ape::SplitOptions options;
    options.outputDir = dir_.Path("j" + std::to_string(threads));
    options.threads = threads;
    options.level = 1000;
    const Reported r = Split(dir_.Path("album.cue"), options);
    ASSERT_EQ(r.result.status, ape::kJobOk) << r.result.message;
    std::vector<Bytes> files;
    // Files are gathered in the order of the reports and compared by position, so the reports too
    // must come in the same order whatever the thread count.
    for (const ape::SplitTrackReport& t : r.tracks) files.push_back(ReadFileBytes(t.output));
    // True on the first pass only, whose comparison below is then of the files with themselves.
    if (first.empty()) {
      first = files;
      int32_t error = 0;
      ape::ApeInfo info(&error, ape::Utf8ToWide(r.tracks[0].output.c_str()).get());
      EXPECT_EQ(info.GetInfo(ape::InfoId::CompressionLevel), 1000);
    }
    EXPECT_TRUE(files == first) << threads << " threads";
  }
}

// Each part breaks one rule, then looks at both the message and the output folder: an existing
// file, a track past the end, and three bad name templates.
TEST_F(SplitTest, OutputsThatMayNotBeWrittenStopEverythingBeforeAnyIsWritten) {
  WriteFileBytes(dir_.Path("album.cue"), Text(Sheet()));
  ape::SplitOptions options;
  options.outputDir = dir_.Path("out");
  ASSERT_EQ(Split(dir_.Path("album.cue"), options).result.status, ape::kJobOk);
  // One output kept by the user, the others gone: nothing is written.
  const std::string kept = dir_.Path("out/02 - Garzul _ Loop.ape");
  WriteFileBytes(kept, Text("the user's"));
  // With the other two outputs gone, either of them turning up again would show that the split
  // wrote before it had checked every track.
  std::remove(dir_.Path("out/01 - Amen.ape").c_str());
  std::remove(dir_.Path("out/03 - Lunar Land.ape").c_str());
  Reported r = Split(dir_.Path("album.cue"), options);
  EXPECT_EQ(r.result.status, ape::kJobError);
  // Only the track that is refused is reported; tracks 1 and 3, which could have been written, get
  // no report.
  ASSERT_EQ(r.tracks.size(), 1u);
  EXPECT_EQ(r.tracks[0].number, 2);
  EXPECT_NE(r.tracks[0].result.message.find("already exists"), std::string::npos) << r.tracks[0].result.message;
  EXPECT_EQ(ReadFileBytes(kept), Text("the user's"));
  EXPECT_EQ(ape::test::ListDir(dir_.Path("out")).size(), 1u);
  // Replaced when asked.
  options.force = true;
  // The file replaced holds plain text, not APE data: with force, a regular file in the way is
  // replaced whatever is in it.
  r = Split(dir_.Path("album.cue"), options);
  EXPECT_EQ(r.result.status, ape::kJobOk) << r.result.message;
  EXPECT_EQ(ape::test::ListDir(dir_.Path("out")).size(), 3u);

  // A sheet that does not fit its audio: a track after the file's end.
  WriteFileBytes(dir_.Path("late.cue"), Text("FILE \"album.ape\" APE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                             "  TRACK 02 AUDIO\n    INDEX 01 59:00:00\n"));
  ape::SplitOptions late;
  late.outputDir = dir_.Path("late");
  r = Split(dir_.Path("late.cue"), late);
  EXPECT_EQ(r.result.status, ape::kJobError);
  // Track 1 fits and still isn't written, since one track that doesn't fit refuses the whole
  // sheet.
  ASSERT_EQ(r.tracks.size(), 1u);
  EXPECT_EQ(r.tracks[0].number, 2);
  EXPECT_NE(r.tracks[0].result.message.find("does not fit its audio"), std::string::npos) << r.tracks[0].result.message;
  EXPECT_TRUE(ape::test::ListDir(dir_.Path("late")).empty());

  // Templates: one name for every track, or a way out of the folder.
  struct Case {
    const char* pattern;
    // A part of the message expected, from the result or from one of the tracks.
    const char* reason;
  };
  // %a is the album's title, so all three tracks would be named Samples; %q is no field, and the
  // valid %n before it doesn't save the template.
  const Case cases[] = {{"%a", "would both be written to"}, {"../%n", "leave the output folder"},
                        {"%n %q", "unknown field"}};
  for (const Case& c : cases) {
    ape::SplitOptions bad;
    bad.outputDir = dir_.Path("bad");
    bad.nameTemplate = c.pattern;
    r = Split(dir_.Path("album.cue"), bad);
    EXPECT_EQ(r.result.status, ape::kJobError) << c.pattern;
    // The reason may be told for the whole job or for a track, so all the messages are searched
    // together.
    std::string messages = r.result.message;
    for (const auto& t : r.tracks) messages += "\n" + t.result.message;
    EXPECT_NE(messages.find(c.reason), std::string::npos) << c.pattern << ": " << messages;
    EXPECT_TRUE(ape::test::ListDir(dir_.Path("bad")).empty()) << c.pattern;
  }
}

// Index times count from the start of their own FILE, so track 2 begins at 0 of two.ape and the
// data track ends it there.
TEST_F(SplitTest, TracksOverSeveralFilesAndADataTrack) {
  // The album's first recording in one file, the rest in another; a data
  // track inside the second file is left out, its number still counted.
  const Bytes first(album_.begin(), album_.begin() + starts_[1] * 4);
  // starts_ is in blocks, hence the factor of four to get a byte offset.
  const Bytes rest(album_.begin() + starts_[1] * 4, album_.end());
  ape::EncoderOptions options;
  ASSERT_EQ(ape::test::EncodeFile(dir_.Path("one.ape"), first, ape::test::PcmFormat(16, 2), options), 0);
  ASSERT_EQ(ape::test::EncodeFile(dir_.Path("two.ape"), rest, ape::test::PcmFormat(16, 2), options), 0);
  // one.wav doesn't exist and must lead to one.ape by its stem; two.ape is named as it is.
  WriteFileBytes(dir_.Path("multi.cue"),
                 Text("PERFORMER \"P\"\nFILE \"one.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                      "FILE \"two.ape\" APE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                      "  TRACK 03 MODE1/2352\n    INDEX 01 00:02:00\n  TRACK 04 AUDIO\n    INDEX 01 00:03:00\n"));
  ape::SplitOptions split;
  split.format = ape::TrackFormat::Wav;
  split.outputDir = dir_.Path("out");
  const Reported r = Split(dir_.Path("multi.cue"), split);
  ASSERT_EQ(r.result.status, ape::kJobOk) << r.result.message;
  ASSERT_EQ(r.tracks.size(), 3u);
  // Blocks from the start of two.ape: 00:02:00 is 150 CD frames or 88,200 blocks, 00:03:00 is 225
  // frames or 132,300.
  const int32_t second = 2 * 75 * kBlocksPerCdFrame, fourth = 3 * 75 * kBlocksPerCdFrame;
  // The second between the two offsets is the data track and belongs to no output. The rest must
  // be longer than three seconds, or these iterators would run past its end.
  const Bytes expected[] = {first, Bytes(rest.begin(), rest.begin() + second * 4), Bytes(rest.begin() + fourth * 4, rest.end())};
  const int32_t numbers[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.tracks[i].number, numbers[i]);
    const WavParts wav = ReadWav(r.tracks[i].output);
    EXPECT_TRUE(wav.pcm == expected[i]) << r.tracks[i].output;
    EXPECT_EQ(wav.info.count("INAM"), 0u);  // no titles: the name says "Track NN"
  }
  EXPECT_EQ(r.tracks[2].output, dir_.Path("out/04 - Track 04.wav"));
  // Track numbers against the last audio track's.
  split.format = ape::TrackFormat::Ape;
  // Goes into the same folder without force: the extension differs, so the WAV files are not in
  // the way.
  const Reported apes = Split(dir_.Path("multi.cue"), split);
  ASSERT_EQ(apes.result.status, ape::kJobOk) << apes.result.message;
  // The total is 4, the number of the last audio track, not the three tracks written.
  EXPECT_EQ(ApeTagOf(apes.tracks[1].output).at("Track"), "2/4");
  EXPECT_EQ(ApeTagOf(apes.tracks[2].output).at("Track"), "4/4");
}

// A ripper's sheet as it was written (its FILE line pointed at our album),
// over minutes of real recordings: beside the album, and embedded in it.
TEST(RealSheetSplitTest, TracksOfARippersSheetJoinToTheAlbum) {
  if (tag_test::CueSamplesDir().empty()) GTEST_SKIP() << "the shared sample sheets are not beside the repository";
  TempDir dir;
  Bytes album;
  std::string error;
  const char* samples[] = {"ambi_glass_hum.flac", "ambi_haunted_hum.flac", "ambi_sauna.flac", "ambi_lunar_land.flac",
                           "loop_garzul.flac",    "loop_3d_printer.flac",  "vinyl_hiss.flac", "loop_safari.flac"};
  // Tested only after a full pass over the samples, so the album ends with a whole recording and
  // lasts at least 170 seconds. The sheet's last track starts a little after 161 seconds, which
  // leaves it almost nine.
  while (album.size() < size_t{170} * 44100 * 4) {
    for (const char* sample : samples) {
      const Bytes pcm = tag_test::RecordingPcm(sample, &error);
      // Also keeps the outer loop from running forever, as the album would never grow if every
      // recording came back empty.
      ASSERT_FALSE(pcm.empty()) << error;
      album.insert(album.end(), pcm.begin(), pcm.end());
    }
  }
  ape::EncoderOptions encoding;
  encoding.compressionLevel = 1000;
  ASSERT_EQ(ape::test::EncodeFile(dir.Path("album.ape"), album, ape::test::PcmFormat(16, 2), encoding), 0);
  const Bytes original = ReadFileBytes(tag_test::CueSamplesDir() + "/flacon_all_tags.cue");
  std::string sheet(original.begin(), original.end());
  const size_t file = sheet.find("FILE \"en.wav\" WAVE");
  // Has to stop the test here, since replace throws std::out_of_range when given npos.
  ASSERT_NE(file, std::string::npos) << "the shared sheet flacon_all_tags.cue is missing";
  sheet.replace(file, 19, "FILE \"album.ape\" APE");
  WriteFileBytes(dir.Path("album.cue"), Text(sheet));

  // Track 1 starts at the file's start (its INDEX 00 gap is its own); the
  // others at their INDEX 01, the gaps before them ending the track before.
  const int32_t starts[] = {0, 46 * 75 * 588, (85 * 75 + 10) * 588, (161 * 75 + 5) * 588};
  // The sheet doesn't say where the last track ends, so its length is taken from the album's.
  const int32_t blocks = static_cast<int32_t>(album.size() / 4);
  for (ape::TrackFormat format : {ape::TrackFormat::Ape, ape::TrackFormat::Wav}) {
    const bool ape = format == ape::TrackFormat::Ape;
    ape::SplitOptions options;
    options.format = format;
    options.outputDir = dir.Path(ape ? "ape" : "wav");
    options.threads = 4;
    const Reported r = Split(dir.Path("album.cue"), options);
    ASSERT_EQ(r.result.status, ape::kJobOk) << r.result.message;
    ASSERT_EQ(r.tracks.size(), 4u);
    Bytes joined;
    for (int i = 0; i < 4; ++i) {
      const std::string path = options.outputDir + "/0" + std::to_string(i + 1) + " - Song0" + std::to_string(i + 1) +
                               (ape ? ".ape" : ".wav");
      ASSERT_EQ(r.tracks[i].output, path);
      // Track 3, for example, runs from CD frame 6385 to 12080: 5695 frames of 588 blocks, or
      // 3,348,660 blocks.
      const int32_t end = i < 3 ? starts[i + 1] : blocks;
      EXPECT_EQ(r.tracks[i].result.audioBlocks, end - starts[i]) << path;
      if (ape) {
        const ape::test::Decoded decoded = ape::test::DecodeFile(path);
        EXPECT_TRUE(decoded.failedFrames.empty());
        joined.insert(joined.end(), decoded.pcm.begin(), decoded.pcm.end());
        const std::map<std::string, std::string> expected = {
            {"Title", "Song0" + std::to_string(i + 1)}, {"Artist", "Artist_04"},
            {"Album", "Album"},                         {"Album Artist", "Artist_04"},
            {"Track", std::to_string(i + 1) + "/4"},    {"Year", "2013"},
            {"Genre", "Genre"},                         {"Comment", "ExactAudioCopy v0.99pb4"},
            {"ISRC", "ABCDE123456" + std::to_string(i + 1)}};
        EXPECT_EQ(ApeTagOf(path), expected) << path;
      } else {
        const WavParts wav = ReadWav(path);
        joined.insert(joined.end(), wav.pcm.begin(), wav.pcm.end());
        EXPECT_EQ(wav.info.at("INAM"), "Song0" + std::to_string(i + 1));
        EXPECT_EQ(wav.info.at("IART"), "Artist_04");
        EXPECT_EQ(wav.info.at("IGNR"), "Genre");
      }
    }
    EXPECT_TRUE(joined == album) << (ape ? "ape" : "wav");
  }

  // The same sheet in the album's own tag: apetool split of the APE file
  // alone writes the same files.
  {
    // The braces end the editor's life before apetool opens the same file.
    ape::ApeTagEditor editor;
    ASSERT_TRUE(editor.Open(dir.Path("album.ape").c_str(), &error)) << error;
    ASSERT_EQ(editor.Tag().StoreField(u"Cuesheet", sheet.data(), static_cast<int32_t>(sheet.size())), 0);
    ASSERT_TRUE(editor.Save(&error)) << error;
  }
  const tag_test::ToolRun run = tag_test::Shell(
      dir, tag_test::Tool() + " split -q --format wav -j 2 --output-dir embedded album.ape");
  ASSERT_EQ(run.status, 0) << run.err;
  // A warning fails the test too, even if the exit status is 0.
  EXPECT_EQ(run.err, "");
  for (int i = 1; i <= 4; ++i) {
    const std::string name = "/0" + std::to_string(i) + " - Song0" + std::to_string(i) + ".wav";
    // Needs the WAV pass of the loop above to have filled the wav folder. Whole files are
    // compared, so the tags must match as well as the samples, though that pass used four threads
    // and this one two.
    EXPECT_TRUE(ReadFileBytes(dir.Path("embedded") + name) == ReadFileBytes(dir.Path("wav") + name)) << name;
  }
}

}  // namespace
