// Conversions of real recordings (the sonic-pi samples, FLAC files with
// their own metadata) to and from APE, checked against the tools of the
// field: flac/metaflac, sox, wavpack/wvunpack/wvtag.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ape/codec/wav_reader.h"
#include "ape/convert/tag_read.h"
#include "tests/codec/codec_test_support.h"
#include "tests/convert/convert_support.h"

namespace ape::test {
namespace {

const std::string kTool = std::string(APE_BINARY_DIR) + "/bin/apetool";
const std::string kSamples = "/usr/share/sonic-pi/samples/";

struct ShellRun {
  int status = -1;
  std::string err;
};

// Runs a shell command in `dir`, standard error kept, standard output
// dropped unless redirected by the command.
ShellRun Shell(const TempDir& dir, const std::string& command) {
  const std::string err = dir.Path(".stderr");
  const std::string full = "cd '" + dir.path() + "' && (" + command + ") 2>'" + err + "' </dev/null";
  const int raw = std::system(full.c_str());
  ShellRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto e = ReadFileBytes(err);
  run.err.assign(e.begin(), e.end());
  return run;
}

void Must(const TempDir& dir, const std::string& command) {
  const ShellRun run = Shell(dir, command);
  ASSERT_EQ(run.status, 0) << command << "\n" << run.err;
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TagItems ApeItems(const std::string& path) { return ReadTrailingTag(ReadFileBytes(path)); }

class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"flac", "metaflac", "sox", "wavpack", "wvunpack", "wvtag"}) {
      if (Shell(dir_, std::string("command -v ") + tool + " >/dev/null").status != 0) GTEST_SKIP() << tool << " is not installed";
    }
    if (!FileExists(kSamples + "loop_amen.flac")) GTEST_SKIP() << "the sonic-pi samples are not installed";
  }
  TempDir dir_;
};

// Every input kind, from a file and from a pipe, decodes to the samples of
// the recording it was made from, for 8, 16 and 24 bits, mono and stereo.
TEST_F(Conversion, EveryInputKindGivesTheSamplesExactly) {
  // ref.wav: the recording as `flac -d` gives it.
  const struct {
    const char* name;
    std::string make;
  } sources[] = {
      {"16-bit stereo", "flac -s -d -o ref.wav " + kSamples + "loop_amen.flac"},
      {"24-bit stereo", "flac -s -d -o ref.wav " + kSamples + "perc_swash.flac"},
      {"24-bit mono", "flac -s -d -o ref.wav " + kSamples + "misc_burp.flac"},
      {"8-bit mono", "sox " + kSamples + "bd_ada.flac -b 8 t8.wav && flac -s -f t8.wav -o t8.flac && "
                     "flac -s -d -o ref.wav t8.flac"},
  };
  const struct {
    const char* file;
    const char* make;       // from ref.wav
    const char* reference;  // the peer's own decoding of the file to peer.wav ("": ref.wav)
  } kinds[] = {
      {"x.flac", "flac -s -o x.flac ref.wav", "flac -s -d -o peer.wav x.flac"},
      {"x.aiff", "sox ref.wav x.aiff", "sox x.aiff -t wavpcm peer.wav"},
      {"x.aifc", "sox ref.wav -t aifc x.aifc", "sox x.aifc -t wavpcm peer.wav"},
      {"x.w64", "sox ref.wav x.w64", "sox x.w64 -t wavpcm peer.wav"},
      {"x.caf", "sox ref.wav x.caf", "sox x.caf -t wavpcm peer.wav"},
      {"x.wv", "wavpack -q ref.wav -o x.wv", "wvunpack -q x.wv -o peer.wav"},
      {"x.rf64", "", ""},
      {"x.bw64", "", ""},
      {"x.wav", "cp ref.wav x.wav", ""},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    Must(dir_, "rm -f ref.wav && " + source.make);
    const std::vector<uint8_t> ref = ReadFileBytes(dir_.Path("ref.wav"));
    ASSERT_GT(ref.size(), 44u);
    for (const auto& kind : kinds) {
      SCOPED_TRACE(kind.file);
      const std::string file = kind.file;
      if (file == "x.rf64" || file == "x.bw64") {
        WriteFileBytes(dir_.Path(file), Rf64(dir_.Path("ref.wav"), file == "x.rf64" ? "RF64" : "BW64"));
      } else {
        Must(dir_, std::string("rm -f ") + kind.file + " && " + kind.make);
      }
      // A WAV file comes back byte for byte; the others give the samples
      // their peers give.
      std::vector<uint8_t> expected = file == "x.wav" ? ref : WavSamples(dir_.Path("ref.wav"));
      if (*kind.reference != '\0') {
        Must(dir_, std::string("rm -f peer.wav && ") + kind.reference);
        expected = WavSamples(dir_.Path("peer.wav"));
      }
      ASSERT_FALSE(expected.empty());
      auto decoded = [&](const std::string& name) {
        return file == "x.wav" ? ReadFileBytes(dir_.Path(name)) : WavSamples(dir_.Path(name));
      };
      Must(dir_, kTool + " encode -q -f " + file + " -o a.ape && " + kTool + " decode -q -f a.ape -o a.wav");
      EXPECT_TRUE(decoded("a.wav") == expected);
      Must(dir_, "cat " + file + " | " + kTool + " encode -q -f - -o p.ape && " + kTool +
                     " decode -q -f p.ape -o p.wav");
      EXPECT_TRUE(decoded("p.wav") == expected);
    }
  }
}

// A tagged FLAC album image: Vorbis comments, two pictures, a CD cue sheet.
void MakeTaggedFlac(const TempDir& dir, const std::string& name) {
  Must(dir, "sox " + kSamples + "loop_amen.flac cd.wav trim 0s 58800s && flac -s -f cd.wav -o " + name);
  Must(dir, "sox cd.wav -n spectrogram -x 100 -y 65 -r -o cover.png");
  const std::string sheet = "FILE \"cd.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    ISRC USABC9900002\n    INDEX 01 00:01:00\n";
  WriteFileBytes(dir.Path("sheet.cue"), std::vector<uint8_t>(sheet.begin(), sheet.end()));
  Must(dir, "metaflac --set-tag=TITLE=Amen --set-tag='ARTIST=The Winstons' --set-tag=ARTIST=Second "
            "--set-tag=ALBUM=Breaks --set-tag='ALBUMARTIST=Various' --set-tag=DATE=1969 --set-tag=TRACKNUMBER=3 "
            "--set-tag=TRACKTOTAL=12 --set-tag=DISCNUMBER=1 --set-tag=GENRE=Funk --set-tag='COMMENT=caf\xC3\xA9' "
            "--set-tag=COMPOSER=Coleman --set-tag=replaygain_track_gain=-3.1 "
            "--import-picture-from='3||||cover.png' --import-picture-from='4||back side||cover.png' "
            "--import-cuesheet-from=sheet.cue " + name);
}

TEST_F(Conversion, FlacTagsBecomeTheItemsListed) {
  MakeTaggedFlac(dir_, "t.flac");
  Must(dir_, kTool + " encode -q t.flac");
  const TagItems items = ApeItems(dir_.Path("t.ape"));
  const std::string cover = Text(ReadFileBytes(dir_.Path("cover.png")));
  const std::string nul(1, '\0');
  const TagItems expected = {
      {"Title", "Amen"},
      {"Artist", "The Winstons" + nul + "Second"},
      {"Album", "Breaks"},
      {"Album Artist", "Various"},
      {"Year", "1969"},
      {"Track", "3/12"},
      {"Disc", "1"},
      {"Genre", "Funk"},
      {"Comment", "caf\xC3\xA9"},
      {"Composer", "Coleman"},
      {"replaygain_track_gain", "-3.1"},
      {"Cuesheet",
       "FILE \"t.ape\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n"
       "    ISRC USABC9900002\r\n    INDEX 01 00:01:00\r\n"},
      {"Cover Art (Front)", "cover.png" + nul + cover, TagItem::kBinary},
      {"Cover Art (Back)", "back side" + nul + cover, TagItem::kBinary},
  };
  EXPECT_EQ(items, expected);
  // and as `apetool tag` lists them
  Must(dir_, kTool + " tag t.ape > list.txt");
  const std::string list = Text(ReadFileBytes(dir_.Path("list.txt")));
  for (const char* line : {"Title=Amen\n", "Artist=The Winstons\nArtist=Second\n", "Album Artist=Various\n",
                           "Year=1969\n", "Track=3/12\n", "Disc=1\n", "Comment=caf\xC3\xA9\n",
                           "Cover Art (Front)=<"}) {
    EXPECT_NE(list.find(line), std::string::npos) << line << " in\n" << list;
  }
}

// What metaflac shows of a FLAC file's metadata, block numbers aside.
std::string FlacMetadataText(const TempDir& dir, const std::string& file) {
  Must(dir, "metaflac --export-tags-to=- " + file + " > meta.txt && metaflac --export-cuesheet-to=- " + file +
                " | grep -v '^FILE' >> meta.txt && metaflac --list --block-type=PICTURE " + file +
                " | grep -v 'METADATA block' >> meta.txt");
  return Text(ReadFileBytes(dir.Path("meta.txt")));
}

TEST_F(Conversion, RoundTripsKeepSamplesAndTags) {
  MakeTaggedFlac(dir_, "t.flac");
  // FLAC -> APE -> FLAC
  Must(dir_, kTool + " encode -q t.flac -o t.ape && " + kTool + " decode -q t.ape -o back.flac");
  EXPECT_EQ(FlacMetadataText(dir_, "back.flac"), FlacMetadataText(dir_, "t.flac"));
  // from standard input as well
  Must(dir_, "cat t.ape | " + kTool + " decode -q - -o piped.flac");
  EXPECT_EQ(FlacMetadataText(dir_, "piped.flac"), FlacMetadataText(dir_, "t.flac"));
  const ShellRun test = Shell(dir_, "flac -t back.flac");
  EXPECT_EQ(test.status, 0) << test.err;
  EXPECT_EQ(test.err.find("MD5 signature"), std::string::npos) << test.err;  // flac warns when it is unset
  Must(dir_, "metaflac --show-md5sum --show-total-samples t.flac > a.txt && "
             "metaflac --show-md5sum --show-total-samples back.flac > b.txt && cmp a.txt b.txt");
  Must(dir_, "flac -s -d -o t.wav t.flac && flac -s -d -o back.wav back.flac && cmp t.wav back.wav");
  // APE -> FLAC -> APE
  Must(dir_, kTool + " encode -q back.flac -o again.ape");
  TagItems first = ApeItems(dir_.Path("t.ape")), second = ApeItems(dir_.Path("again.ape"));
  // The sheet names the file it was made for.
  for (TagItems* items : {&first, &second}) {
    const int at = FindTagItem(*items, "Cuesheet");
    ASSERT_GE(at, 0);
    std::string& sheet = (*items)[static_cast<size_t>(at)].value;
    sheet.erase(0, sheet.find("\r\n"));
  }
  EXPECT_EQ(first, second);
  Must(dir_, kTool + " decode -q again.ape -o again.wav && cmp again.wav t.wav");
}

TEST_F(Conversion, SheetsAndItemsFlacCannotHoldAsBlocksStayText) {
  // An APE tag as other tools write it (here wvtag's, copied from a WavPack
  // file): a sheet with titles, which only a CUESHEET comment holds exactly,
  // and a binary item FLAC has no place for.
  Must(dir_, "flac -s -d -o x.wav " + kSamples + "loop_amen.flac && wavpack -q x.wav -o x.wv");
  const std::string sheet = "PERFORMER \"P\"\r\nFILE \"x.ape\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"t\"\r\n"
                            "    INDEX 01 00:00:00\r\n";
  WriteFileBytes(dir_.Path("sheet.txt"), std::vector<uint8_t>(sheet.begin(), sheet.end()));
  WriteFileBytes(dir_.Path("notes.bin"), {1, 2, 3});
  Must(dir_, "wvtag -q -w Title=T -w Cuesheet=@sheet.txt --write-binary-tag 'Notes=@notes.bin' x.wv");
  Must(dir_, kTool + " encode -q x.wv -o x.ape");
  const ShellRun decode = Shell(dir_, kTool + " decode -q x.ape -o x.flac");
  EXPECT_EQ(decode.status, 0);
  EXPECT_NE(decode.err.find("Notes"), std::string::npos) << decode.err;  // said, not silently dropped
  Must(dir_, "metaflac --export-tags-to=tags.txt x.flac");
  EXPECT_EQ(Text(ReadFileBytes(dir_.Path("tags.txt"))), "TITLE=T\nCUESHEET=" + sheet + "\n");
  Must(dir_, kTool + " encode -q x.flac -o y.ape");
  TagItems expected = ApeItems(dir_.Path("x.ape"));
  expected.erase(expected.begin() + FindTagItem(expected, "Notes"));
  EXPECT_EQ(ApeItems(dir_.Path("y.ape")), expected);
}

TEST_F(Conversion, WavPackTagIsCopiedAsItIs) {
  Must(dir_, "flac -s -d -o x.wav " + kSamples + "loop_amen.flac && wavpack -q x.wav -o x.wv");
  Must(dir_, "sox x.wav -n spectrogram -x 100 -y 65 -r -o cover.png");
  Must(dir_, "wvtag -q -w Title=Wave -w 'Artist=A' -w 'Long=" + std::string(3000, 'z') +
                 "' --write-binary-tag 'Cover Art (Front)=@cover.png' -w Empty= x.wv");
  const TagItems tag = ApeItems(dir_.Path("x.wv"));
  ASSERT_GE(tag.size(), 3u);
  Must(dir_, kTool + " encode -q x.wv && cat x.wv | " + kTool + " encode -q - -o piped.ape");
  EXPECT_EQ(ApeItems(dir_.Path("x.ape")), tag);
  EXPECT_EQ(ApeItems(dir_.Path("piped.ape")), tag);
}

// `flac` encoding raw samples from a pipe cannot go back to set the length:
// it leaves it 0, or (when told to skip samples: here the 44-byte header)
// with all 36 bits set.
// Either way the length is not known, not huge.
TEST_F(Conversion, FlacOfUnknownLength) {
  Must(dir_, "flac -s -d -o x.wav " + kSamples + "loop_amen.flac");
  const std::string raw = " --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100";
  for (const auto& [make, length] :
       {std::pair<std::string, const char*>{"tail -c +45 x.wav | flac -s" + raw + " -c -", "0"},
        {"cat x.wav | flac -s --skip=11" + raw + " -c -", "68719476735"}}) {
    Must(dir_, make + " 2>/dev/null > raw.flac && metaflac --show-total-samples raw.flac > n.txt && grep -qx " +
                   length + " n.txt");
    Must(dir_, "cat raw.flac | " + kTool + " encode -q -f - -o raw.ape && " + kTool + " decode -q -f raw.ape -o raw.wav");
    EXPECT_TRUE(ReadFileBytes(dir_.Path("raw.wav")) == ReadFileBytes(dir_.Path("x.wav"))) << length;
  }
}

// A hybrid WavPack file is lossless only with its correction file beside
// it; alone, or on a pipe, it is refused rather than stored as if lossless.
TEST_F(Conversion, HybridWavPackNeedsItsCorrectionFile) {
  Must(dir_, "flac -s -d -o x.wav " + kSamples + "loop_amen.flac && wavpack -q -b3 -c x.wav -o h.wv");
  Must(dir_, kTool + " encode -q h.wv && " + kTool + " decode -q h.ape -o h.wav && cmp h.wav x.wav");
  ShellRun run = Shell(dir_, "cat h.wv | " + kTool + " encode -q - -o piped.ape");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("lossy"), std::string::npos) << run.err;
  Must(dir_, "rm h.wvc");
  run = Shell(dir_, kTool + " encode -q h.wv -o alone.ape");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("correction file"), std::string::npos) << run.err;
  EXPECT_FALSE(FileExists(dir_.Path("alone.ape")));
}

// FLAC output at every depth and channel count APE holds: `flac -t`
// passes, its MD5 is that of the samples, and `flac -d` gives them back; on
// a pipe too (where the MD5 cannot be set afterwards).
TEST_F(Conversion, FlacOutputKeepsTheSamples) {
  const struct {
    const char* name;
    std::string make;
  } sources[] = {
      {"16-bit stereo", "flac -s -d -o x.wav " + kSamples + "loop_amen.flac"},
      {"24-bit stereo", "flac -s -d -o x.wav " + kSamples + "perc_swash.flac"},
      {"24-bit mono", "flac -s -d -o x.wav " + kSamples + "misc_burp.flac"},
      {"8-bit mono", "sox " + kSamples + "bd_ada.flac -b 8 x.wav"},
      {"8-bit stereo", "sox " + kSamples + "loop_amen.flac -b 8 x.wav"},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    Must(dir_, "rm -f x.* back.wav peer.flac && " + source.make + " && " + kTool + " encode -q x.wav");
    Must(dir_, kTool + " decode -q x.ape -o x.flac && flac -s -t x.flac && flac -s -d -o back.wav x.flac");
    const std::vector<uint8_t> samples = WavSamples(dir_.Path("x.wav"));
    EXPECT_TRUE(WavSamples(dir_.Path("back.wav")) == samples);
    // flac's own encoding of the same samples has the same MD5 signature.
    Must(dir_, "flac -s -f x.wav -o peer.flac && metaflac --show-md5sum x.flac > a.txt && "
               "metaflac --show-md5sum peer.flac > b.txt && cmp a.txt b.txt");
    Must(dir_, kTool + " decode -q --format flac x.ape - | flac -s -d -f -c - > piped.wav");
    EXPECT_TRUE(WavSamples(dir_.Path("piped.wav")) == samples);
  }
  // A default name takes the format's extension.
  Must(dir_, "rm x.flac && " + kTool + " decode -q --format flac x.ape && flac -s -t x.flac");
}

// The other decode features give FLAC too: a part, a CUE track, threads.
TEST_F(Conversion, FlacOutputOfPartsTracksAndThreads) {
  MakeTaggedFlac(dir_, "t.flac");  // 58,800 samples of 16-bit stereo, with a sheet
  Must(dir_, kTool + " encode -q t.flac && flac -s -d -o t.wav t.flac");
  const std::vector<uint8_t> samples = WavSamples(dir_.Path("t.wav"));
  auto slice = [&](size_t from, size_t to) {
    return std::vector<uint8_t>(samples.begin() + static_cast<std::ptrdiff_t>(from * 4),
                                samples.begin() + static_cast<std::ptrdiff_t>(to * 4));
  };
  const ShellRun part = Shell(dir_, kTool + " decode -q --skip 10000 --until 50000 t.ape -o part.flac");
  EXPECT_EQ(part.status, 0) << part.err;
  EXPECT_NE(part.err.find("Cuesheet"), std::string::npos) << part.err;  // the sheet does not fit a part
  Must(dir_, "flac -s -t part.flac && flac -s -d -o part.wav part.flac && metaflac --export-tags-to=part.txt part.flac");
  EXPECT_TRUE(WavSamples(dir_.Path("part.wav")) == slice(10000, 50000));
  const std::string tags = Text(ReadFileBytes(dir_.Path("part.txt")));
  EXPECT_NE(tags.find("TITLE=Amen\n"), std::string::npos) << tags;
  EXPECT_EQ(tags.find("CUESHEET"), std::string::npos) << tags;

  const std::string sheet = "PERFORMER \"Band\"\nTITLE \"Live\"\nREM DATE 1999\nFILE \"t.ape\" WAVE\n"
                            "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n";
  WriteFileBytes(dir_.Path("album.cue"), std::vector<uint8_t>(sheet.begin(), sheet.end()));
  Must(dir_, kTool + " decode -q 'album.cue|2' -o t2.flac && flac -s -t t2.flac && flac -s -d -o t2.wav t2.flac");
  EXPECT_TRUE(WavSamples(dir_.Path("t2.wav")) == slice(44100, 58800));
  // tagged from the sheet, as apetool split tags a track
  Must(dir_, "metaflac --export-tags-to=t2.txt t2.flac");
  EXPECT_EQ(Text(ReadFileBytes(dir_.Path("t2.txt"))),
            "TITLE=Two\nARTIST=Band\nALBUM=Live\nALBUMARTIST=Band\nTRACKNUMBER=2\nTRACKTOTAL=2\nDATE=1999\n");

  Must(dir_, kTool + " decode -q -j 1 t.ape -o one.flac && " + kTool + " decode -q -j 4 t.ape -o four.flac && "
             "cmp one.flac four.flac");
}

// What an APE file cannot hold is refused in one line, and nothing is
// written: a missing output stays missing, an existing one untouched.
TEST_F(Conversion, RefusalsSayWhyAndWriteNothing) {
  Must(dir_, "flac -s -d -o x.wav " + kSamples + "loop_amen.flac");
  const struct {
    const char* file;
    std::string make;
    const char* needle;
  } cases[] = {
      {"six.flac", "sox x.wav -c 6 six.wav && flac -s six.wav -o six.flac", "6 channels"},
      {"float.aifc", "sox x.wav -e floating-point -b 32 float.aifc", "floating-point"},
      {"int32.wav", "sox x.wav -b 32 int32.wav", "32 bits"},
      {"int32.aiff", "sox x.wav -b 32 int32.aiff", "32-bit samples"},
      {"cut.flac", "head -c 100000 " + kSamples + "loop_amen.flac > cut.flac", "truncated"},
      // 2^32 samples announced and few there: any length is stored, but a
      // stream cut short is refused when it ends.
      {"huge.flac", "cp " + kSamples + "loop_amen.flac huge.flac && chmod u+w huge.flac && printf '\\361' | "
                    "dd of=huge.flac bs=1 seek=21 conv=notrunc 2>/dev/null", "of its 4295044617 samples"},
      {"lossy.wv", "wavpack -q -b3 x.wav -o lossy.wv", "lossy"},
      {"text.flac", "echo hello > text.flac", "not an audio file"},
      {"mp3ish.flac", "printf 'ID3\\3\\0\\0\\0\\0\\0\\0rest' > mp3ish.flac", "not a FLAC stream"},
  };
  WriteFileBytes(dir_.Path("kept.ape"), {'o', 'l', 'd'});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Must(dir_, c.make);
    for (const std::string& how : {std::string(c.file) + " -o new.ape", std::string(c.file) + " -f -o kept.ape",
                                   std::string("- -o new.ape < ") + c.file}) {
      const ShellRun run = Shell(dir_, kTool + " encode -q " + how);
      EXPECT_EQ(run.status, 1) << how;
      EXPECT_NE(run.err.find(c.needle), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_FALSE(FileExists(dir_.Path("new.ape")));
      EXPECT_EQ(ReadFileBytes(dir_.Path("kept.ape")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
  }
}

}  // namespace
}  // namespace ape::test
