// Album images in other formats (WAV, FLAC, WavPack) beside their sheet:
// split into APE, WAV and FLAC files each holding exactly its track's
// samples and tagged from the sheet (checked with our reader, flac -t and
// metaflac), templates that make folders, the hidden track before the first
// INDEX 01, and single tracks decoded from a FLAC image.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ape/container/ape_info.h"
#include "ape/container/text_convert.h"
#include "ape/container/wave_format.h"
#include "ape/split/split_job.h"
#include "tests/split/split_test_support.h"

namespace {

using ape::test::FileExists;
using ape::test::ReadFileBytes;
using ape::test::TempDir;
using ape::test::WriteFileBytes;
using split_test::CdTime;
using split_test::kBlocksPerCdFrame;
using split_test::Reported;
using split_test::Split;
using tag_test::Bytes;
using tag_test::Quote;
using tag_test::Shell;
using tag_test::Text;
using tag_test::Tool;

Bytes WavFile(const Bytes& pcm) {
  ape::WaveFormatEx format;
  ape::FillWaveFormatEx(&format, 44100, 16, 2);
  Bytes file(ape::kCanonicalWavHeaderBytes);
  ape::FillWaveHeader(file.data(), static_cast<int32_t>(pcm.size()), &format, 0);
  file.insert(file.end(), pcm.begin(), pcm.end());
  return file;
}

// The PCM of a file of any of the three formats, decoded by its own
// format's reference tool (ours for APE).
Bytes PcmOf(const TempDir& dir, const std::string& path) {
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".ape") == 0) return ape::test::DecodeFile(path).pcm;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0) return split_test::ReadWav(path).pcm;
  const tag_test::ToolRun run =
      Shell(dir, "flac -d -s -f --force-raw-format --endian=little --sign=signed -o pcm.raw " + Quote(path));
  EXPECT_EQ(run.status, 0) << run.err;
  return ReadFileBytes(dir.Path("pcm.raw"));
}

// NAME=value lines of metaflac's export.
std::map<std::string, std::string> VorbisComments(const TempDir& dir, const std::string& path) {
  const tag_test::ToolRun run = Shell(dir, "metaflac --export-tags-to=- " + Quote(path));
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> tags;
  size_t at = 0;
  while (at < run.out.size()) {
    const size_t end = run.out.find('\n', at);
    const std::string line = run.out.substr(at, end - at);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) tags[line.substr(0, eq)] = line.substr(eq + 1);
    at = end == std::string::npos ? run.out.size() : end + 1;
  }
  return tags;
}

class ImageSplitTest : public split_test::RecordingAlbumTest {
 protected:
  // The sheet names album.wav whatever the image is: the image is found by
  // its stem.
  std::string Sheet(const std::string& firstIndex = "00:00:00") const {
    return "REM GENRE Ambient\nREM DATE 2020\nPERFORMER \"Sonic Pi\"\nTITLE \"Samples\"\n"
           "FILE \"album.wav\" WAVE\n"
           "  TRACK 01 AUDIO\n    TITLE \"Amen\"\n    ISRC GBAYE0000351\n"
           "    INDEX 00 00:00:00\n    INDEX 01 " + firstIndex + "\n"
           "  TRACK 02 AUDIO\n    TITLE \"Garzul\"\n    PERFORMER \"AC/DC\"\n    ISRC 000000000000\n"
           "    INDEX 01 " + CdTime(starts_[1]) + "\n"
           "  TRACK 03 AUDIO\n    TITLE \"Lunar Land\"\n    ISRC USRC17607839\n"
           "    INDEX 01 " + CdTime(starts_[2]) + "\n";
  }

  // The album as `kind` ("wav", "flac", "wv") in its own folder, with the
  // sheet beside it; the folder's path.
  std::string Image(const std::string& kind, const std::string& sheet) {
    const std::string folder = dir_.Path(kind);
    tag_test::Shell(dir_, "mkdir -p " + Quote(folder));
    WriteFileBytes(folder + "/source.wav", WavFile(album_));
    std::string make = "mv source.wav album.wav";
    if (kind == "flac") make = "flac -s -o album.flac source.wav && rm source.wav";
    if (kind == "wv") make = "wavpack -q source.wav -o album.wv && rm source.wav";
    const tag_test::ToolRun run = Shell(dir_, "cd " + Quote(folder) + " && " + make);
    EXPECT_EQ(run.status, 0) << run.err;
    WriteFileBytes(folder + "/album.cue", Text(sheet));
    return folder;
  }
};

TEST_F(ImageSplitTest, ImagesOfEveryFormatSplitIntoEveryFormatExactlyAndTagged) {
  const char* titles[] = {"Amen", "Garzul", "Lunar Land"};
  const char* artists[] = {"Sonic Pi", "AC/DC", "Sonic Pi"};
  const char* isrcs[] = {"GBAYE0000351", "", "USRC17607839"};
  for (const char* image : {"wav", "flac", "wv"}) {
    const std::string folder = Image(image, Sheet());
    for (ape::TrackFormat format : {ape::TrackFormat::Ape, ape::TrackFormat::Wav, ape::TrackFormat::Flac}) {
      const std::string label = std::string(image) + " -> " + ape::TrackFormatName(format);
      SCOPED_TRACE(label);
      ape::SplitOptions options;
      options.format = format;
      options.outputDir = folder + "/" + ape::TrackFormatName(format);
      options.threads = 2;
      const Reported r = Split(folder + "/album.cue", options);
      ASSERT_EQ(r.result.status, ape::kJobOk) << r.result.message;
      ASSERT_EQ(r.tracks.size(), 3u);
      for (int i = 0; i < 3; ++i) {
        const std::string& path = r.tracks[i].output;
        EXPECT_EQ(r.tracks[i].result.status, ape::kJobOk) << r.tracks[i].result.message;
        EXPECT_TRUE(PcmOf(dir_, path) == Slice(starts_[i], starts_[i + 1])) << path;
        EXPECT_EQ(r.tracks[i].result.audioBlocks, starts_[i + 1] - starts_[i]);
        const std::string number = std::to_string(i + 1);
        if (format == ape::TrackFormat::Ape) {
          std::map<std::string, std::string> expected = {
              {"Title", titles[i]}, {"Artist", artists[i]}, {"Album", "Samples"}, {"Album Artist", "Sonic Pi"},
              {"Track", number + "/3"}, {"Year", "2020"}, {"Genre", "Ambient"}};
          if (*isrcs[i]) expected["ISRC"] = isrcs[i];
          EXPECT_EQ(split_test::ApeTagOf(path), expected) << path;
          int32_t error = 0;
          ape::ApeInfo info(&error, ape::Utf8ToWide(path.c_str()).get());
          EXPECT_EQ(info.GetInfo(ape::InfoId::CompressionLevel), 2000);  // the default for other images
        } else if (format == ape::TrackFormat::Flac) {
          const tag_test::ToolRun test = Shell(dir_, "flac -t -s " + Quote(path));
          EXPECT_EQ(test.status, 0) << test.err;  // decodes, and its MD5 signature is right
          std::map<std::string, std::string> expected = {
              {"TITLE", titles[i]}, {"ARTIST", artists[i]}, {"ALBUM", "Samples"}, {"ALBUMARTIST", "Sonic Pi"},
              {"TRACKNUMBER", number}, {"TRACKTOTAL", "3"}, {"DATE", "2020"}, {"GENRE", "Ambient"}};
          if (*isrcs[i]) expected["ISRC"] = isrcs[i];
          EXPECT_EQ(VorbisComments(dir_, path), expected) << path;
        }
      }
    }
  }
}

// A template with folders: each folder expanded on its own, made inside
// the output folder only after every track has been checked.
TEST_F(ImageSplitTest, TemplatesWithFoldersMakeThemInsideTheOutputFolder) {
  const std::string folder = Image("flac", Sheet());
  ape::SplitOptions options;
  options.format = ape::TrackFormat::Flac;
  options.outputDir = folder + "/out";
  options.nameTemplate = "%p/%a/%n - %t";
  const Reported r = Split(folder + "/album.cue", options);
  ASSERT_EQ(r.result.status, ape::kJobOk) << r.result.message;
  const char* paths[] = {"Sonic Pi/Samples/01 - Amen.flac", "AC_DC/Samples/02 - Garzul.flac",
                         "Sonic Pi/Samples/03 - Lunar Land.flac"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.tracks[i].output, options.outputDir + "/" + paths[i]);
    EXPECT_TRUE(PcmOf(dir_, r.tracks[i].output) == Slice(starts_[i], starts_[i + 1])) << paths[i];
  }
  // A refused track leaves no folder behind either.
  options.outputDir = folder + "/late";
  WriteFileBytes(folder + "/late.cue", Text(Sheet() + "  TRACK 04 AUDIO\n    INDEX 01 70:00:00\n"));
  const Reported late = Split(folder + "/late.cue", options);
  EXPECT_EQ(late.result.status, ape::kJobError);
  EXPECT_TRUE(ape::test::ListDir(options.outputDir).empty());
}

// Audio before the first track's INDEX 01 is the first track's own, or
// with the hidden-track option a track 00 of its own.
TEST_F(ImageSplitTest, HiddenTrackBeforeTheFirstIndexIsTrackZeroWhenAsked) {
  const int32_t index01 = 75 * kBlocksPerCdFrame;  // 00:01:00
  const std::string folder = Image("wav", Sheet("00:01:00"));
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "--htoa" : "without --htoa");
    ape::SplitOptions options;
    options.format = ape::TrackFormat::Wav;
    options.outputDir = folder + (hidden ? "/htoa" : "/plain");
    options.hiddenTrack = hidden;
    const Reported r = Split(folder + "/album.cue", options);
    ASSERT_EQ(r.result.status, ape::kJobOk) << r.result.message;
    ASSERT_EQ(r.tracks.size(), hidden ? 4u : 3u);
    size_t first = 0;
    if (hidden) {
      EXPECT_TRUE(r.tracks[0].hidden);
      EXPECT_EQ(r.tracks[0].number, 0);
      EXPECT_EQ(r.tracks[0].output, options.outputDir + "/00 - Track 00.wav");
      EXPECT_TRUE(PcmOf(dir_, r.tracks[0].output) == Slice(0, index01));
      first = 1;
    }
    EXPECT_EQ(r.tracks[first].output, options.outputDir + "/01 - Amen.wav");
    EXPECT_TRUE(PcmOf(dir_, r.tracks[first].output) == Slice(hidden ? index01 : 0, starts_[1]));
  }
}

// The command line: FLAC images split to FLAC, and one track of one decoded
// whole, in part (--skip/--until from the track's start) and as FLAC.
TEST_F(ImageSplitTest, TheCommandLineSplitsAndDecodesTracksOfAFlacImage) {
  const std::string folder = Image("flac", Sheet("00:01:00"));
  tag_test::ToolRun run = Shell(dir_, "cd " + Quote(folder) + " && " + Tool() +
                                          " split -q --format flac --htoa --name '%n' -o out album.cue");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ape::test::ListDir(folder + "/out").size(), 4u);
  EXPECT_TRUE(PcmOf(dir_, folder + "/out/00.flac") == Slice(0, 75 * kBlocksPerCdFrame));

  run = Shell(dir_, "cd " + Quote(folder) + " && " + Tool() + " decode -q 'album.cue|2' -o two.wav && " + Tool() +
                        " decode -q --skip 0:01.5 --until +0:02 'album.cue|2' -o part.wav && " + Tool() +
                        " decode -q --skip 0:01 --until -0:01 'album.cue|3' -o inner.wav && " + Tool() +
                        " decode -q --format flac 'album.cue|3' -o three.flac");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(PcmOf(dir_, folder + "/two.wav") == Slice(starts_[1], starts_[2]));
  const int32_t skip = starts_[1] + 66150;
  EXPECT_TRUE(PcmOf(dir_, folder + "/part.wav") == Slice(skip, skip + 2 * 44100));
  EXPECT_TRUE(PcmOf(dir_, folder + "/inner.wav") == Slice(starts_[2] + 44100, starts_[3] - 44100));
  EXPECT_TRUE(PcmOf(dir_, folder + "/three.flac") == Slice(starts_[2], starts_[3]));
  EXPECT_EQ(VorbisComments(dir_, folder + "/three.flac").at("ISRC"), "USRC17607839");

  // A part past the track's end is refused, not clipped to the album.
  run = Shell(dir_, "cd " + Quote(folder) + " && " + Tool() + " decode -q --skip 0:01 --until +9:00 'album.cue|1' -o no.wav");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(FileExists(folder + "/no.wav"));
}

}  // namespace
