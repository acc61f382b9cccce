// apetool gain as a user runs it, on APE files our encoder makes from real
// recordings (the sonic-pi samples): every gain and peak checked against
// loudness_reference.py, a computation of the same definition written
// apart from the tool, run on the recordings as flac itself decodes them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ape/ape.h"
#include "ape/gain/replaygain_items.h"
#include "tests/tag/tag_test_support.h"

namespace {

using ape::test::FileExists;
using ape::test::ReadFileBytes;
using ape::test::TempDir;
using ape::test::WriteFileBytes;
using tag_test::Bytes;
using tag_test::Quote;
using tag_test::Shell;
using tag_test::Tool;
using tag_test::ToolRun;

// A gain item has two decimals, as in "+9.00 dB", so rounding alone can put it 0.005 away from the
// reference; the other half of the tolerance is left for the measurement itself.
constexpr double kGainTolerance = 0.01;  // dB
// Rounding a peak to six decimals moves it by at most 0.0000005, half of this.
constexpr double kPeakTolerance = 1e-6;  // of full scale

const char* const kPython = "/usr/bin/python3";

// What the reference says of one file or one album. The peak is known even where the gain is not,
// as for a stream shorter than one 400 ms block.
struct Figures {
  // Empty when the script reports null; check it before dereferencing, since reading an empty
  // optional is undefined.
  std::optional<double> gain;
  double peak = 0;
};

// The tests index `files` by the position a WAV had in the call to Expected(), so the lists of APE
// and WAV names in a test must keep the same order.
struct Reference {
  std::vector<Figures> files;
  Figures album;
};

// Both keys must be there, since operator[] on a const json object does not add a missing one. A
// null gain is tested for first because get<double>() throws on null.
Figures FiguresOf(const nlohmann::json& json) {
  Figures f;
  if (!json["gain"].is_null()) f.gain = json["gain"].get<double>();
  f.peak = json["peak"].get<double>();
  return f;
}

// A test makes its files with Make(), runs the tool with Gain(), then compares the tags read back
// with the figures Expected() computes from the WAV beside each APE file. Shell commands run
// inside dir_ and so take bare relative names; code that opens a file in this process must go
// through dir_.Path(). Expected() reads the WAV and not the APE file, so its figures do not depend
// on our decoder.
class ApetoolGainTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a machine without the samples or
  // numpy shows one clear message and not a string of follow-on errors.
  void SetUp() override {
    ASSERT_TRUE(FileExists("/usr/share/sonic-pi/samples/loop_amen.flac")) << "install sonic-pi-samples (scripts/setup.sh)";
    const ToolRun numpy = Shell(dir_, std::string(kPython) + " -c 'import numpy'");
    ASSERT_EQ(numpy.status, 0) << "install python3-numpy (scripts/setup.sh): " << numpy.err;
  }

  // NAME.wav: the sample as flac decodes it (through sox when `sox` holds
  // effects or a format, "-b 8" for 8-bit samples); NAME.ape: that WAV file
  // encoded by apetool.
  std::string Make(const std::string& name, const std::string& sample, const std::string& sox = "") {
    const std::string flac = "/usr/share/sonic-pi/samples/" + sample + ".flac";
    // With sox in the chain the decoded file needs a name of its own, because sox cannot read and
    // write the same file: "8s/x" goes through 8s/x.flac.wav to 8s/x.wav.
    const std::string decoded = sox.empty() ? name + ".wav" : name + ".flac.wav";
    ToolRun run = Shell(dir_, "flac -d -s -f -o " + Quote(decoded) + " " + flac);
    // EXPECT and not ASSERT, here and below: a fatal assertion returns without a value, which a
    // function returning a string does not allow. The later steps still run after a failure.
    EXPECT_EQ(run.status, 0) << "flac: " << run.err;
    if (!sox.empty()) {
      // `sox` goes in unquoted so that the shell splits "-b 8" into an option and its value;
      // standing before the output name, it sets the width of that file. The rm runs only if sox
      // succeeded.
      run = Shell(dir_, "sox " + Quote(decoded) + " " + sox + " " + Quote(name + ".wav") + " && rm " + Quote(decoded));
      EXPECT_EQ(run.status, 0) << "sox: " << run.err;
    }
    run = Shell(dir_, Tool() + " encode -q -f " + Quote(name + ".wav") + " -o " + Quote(name + ".ape"));
    EXPECT_EQ(run.status, 0) << run.err;
    return name + ".ape";
  }

  // The independent figures of WAV files, one album of all of them.
  Reference Expected(const std::vector<std::string>& wavs) {
    // The macro must be a string literal, as it is joined to the path at compile time. The WAVs go
    // to the script in one run, since its album figure covers exactly the files of that run.
    std::string command = std::string(kPython) + " " + Quote(APE_SOURCE_DIR "/tests/gain/loudness_reference.py");
    for (const std::string& wav : wavs) command += " " + Quote(wav);
    const ToolRun run = Shell(dir_, command);
    EXPECT_EQ(run.status, 0) << run.err;
    Reference out;
    // Without a clean exit the output need not be JSON, and parse() would throw. The caller gets a
    // Reference with no files.
    if (run.status != 0) return out;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    for (const nlohmann::json& file : json["files"]) out.files.push_back(FiguresOf(file));
    out.album = FiguresOf(json["album"]);
    return out;
  }

  // Takes off the last four characters, so the name must end in ".ape" or another extension of
  // that length: "8s/x.ape" becomes "8s/x.wav".
  static std::string Wav(const std::string& ape) { return ape.substr(0, ape.size() - 4) + ".wav"; }

  // The file's items by name as a fresh tag reader finds them.
  std::map<std::string, std::string> Items(const std::string& ape) {
    std::map<std::string, std::string> items;
    for (const tag_test::Item& item : tag_test::ReadItems(dir_.Path(ape))) {
      // Keys are compared with their case, so "replaygain_track_gain" and "REPLAYGAIN_TRACK_GAIN"
      // are two entries. If a name came twice, the later value would win. The map also loses the
      // order of the items in the tag.
      items[item.name] = std::string(item.value.begin(), item.value.end());
    }
    return items;
  }

  // The gain and peak items of one kind ("TRACK" or "ALBUM") match the
  // reference.
  void ExpectItems(const std::string& ape, const char* kind, const Figures& expected) {
    const auto items = Items(ape);
    const std::string gainName = std::string("REPLAYGAIN_") + kind + "_GAIN";
    const std::string peakName = std::string("REPLAYGAIN_") + kind + "_PEAK";
    // An ASSERT in this helper returns from the helper alone, and the calling test goes on. It
    // stands first because the gain is dereferenced below; the two counts likewise come before
    // at(), which throws on a missing name.
    ASSERT_TRUE(expected.gain.has_value()) << ape << " " << kind;
    ASSERT_EQ(items.count(gainName), 1u) << ape << " has no " << gainName;
    ASSERT_EQ(items.count(peakName), 1u) << ape << " has no " << peakName;
    const std::optional<double> gain = ape::ParseGain(items.at(gainName));
    const std::optional<double> peak = ape::ParsePeak(items.at(peakName));
    ASSERT_TRUE(gain && peak) << items.at(gainName) << " / " << items.at(peakName);
    EXPECT_NEAR(*gain, *expected.gain, kGainTolerance) << ape << " " << gainName << " = " << items.at(gainName);
    EXPECT_NEAR(*peak, expected.peak, kPeakTolerance) << ape << " " << peakName << " = " << items.at(peakName);
    // The forms other taggers write.
    EXPECT_EQ(items.at(gainName), ape::FormatGain(*gain));
    // Eight characters hold one digit, the point and six decimals, as in "0.988553".
    EXPECT_EQ(items.at(peakName).size(), 8u) << items.at(peakName);
  }

  // Looks for the start of the name, so one call covers both the gain and the peak of the kind, in
  // the upper-case spelling the tool gives to items it adds.
  void ExpectNoItems(const std::string& ape, const char* kind) {
    for (const auto& [name, value] : Items(ape)) {
      EXPECT_EQ(name.find(std::string("REPLAYGAIN_") + kind), std::string::npos) << ape << ": " << name << "=" << value;
    }
  }

  // The arguments reach the shell as they are, so one string can hold several options and files; a
  // name with spaces must be put through Quote() by the caller.
  ToolRun Gain(const std::string& args) { return Shell(dir_, Tool() + " gain " + args); }

  // GoogleTest builds a new fixture object for each test, so each one starts with its own
  // directory and names like song.ape can be used again.
  TempDir dir_;
};

TEST_F(ApetoolGainTest, TracksOfDifferentLoudnessAsAnAlbumOfThree) {
  // About -12, -26 and -38 LUFS: the quietest one's blocks fall under the
  // album's relative gate.
  const std::vector<std::string> apes = {Make("garzul", "loop_garzul"), Make("harmonics", "guit_harmonics"),
                                         Make("hiss", "vinyl_hiss")};
  const Reference expected = Expected({"garzul.wav", "harmonics.wav", "hiss.wav"});
  // Fatal, because the loop and the comparisons below index the three entries.
  ASSERT_EQ(expected.files.size(), 3u);

  const ToolRun run = Gain("-j 4 garzul.ape harmonics.ape hiss.ape");
  ASSERT_EQ(run.status, 0) << run.err;
  for (size_t i = 0; i < apes.size(); ++i) {
    ExpectItems(apes[i], "TRACK", expected.files[i]);
    ExpectItems(apes[i], "ALBUM", expected.album);
  }
  // Far apart, so that a track's figure taken for the album's would show.
  EXPECT_GT(*expected.files[2].gain - *expected.files[0].gain, 20);
  // The quieter material pulls the album below its loudest track, and a lower loudness means a
  // higher gain. Without this margin, writing the first track's gain as the album's could go
  // unnoticed.
  EXPECT_GT(*expected.album.gain - *expected.files[0].gain, 0.3);

  // The table shows the same figures; the files run in parallel or one
  // after another, the items come out the same.
  EXPECT_NE(run.out.find("garzul.ape"), std::string::npos) << run.out;
  // The newline ties the match to the start of a row, so the word elsewhere in a line does not
  // count.
  EXPECT_NE(run.out.find("\nalbum "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(Items("hiss.ape").at("REPLAYGAIN_TRACK_GAIN")), std::string::npos) << run.out;
  const auto first = Items("harmonics.ape");
  // The files already carry items from the first run, so this also shows that measuring again
  // replaces them with equal text. `first` has to be read before this run.
  ASSERT_EQ(Gain("-j 1 -q garzul.ape harmonics.ape hiss.ape").status, 0);
  EXPECT_EQ(Items("harmonics.ape"), first);
}

TEST_F(ApetoolGainTest, MonoTwentyFourBitFile) {
  const std::string ape = Make("burp", "misc_burp");
  const ToolRun info = Shell(dir_, Tool() + " info --json burp.ape");
  ASSERT_EQ(info.status, 0) << info.err;
  const nlohmann::json json = nlohmann::json::parse(info.out);
  // Checks the sample itself: if it were not mono and 24-bit, the test would pass without covering
  // the case it is for.
  ASSERT_EQ(json["channels"], 1);
  ASSERT_EQ(json["bitsPerSample"], 24);

  const Reference expected = Expected({"burp.wav"});
  ASSERT_EQ(Gain("burp.ape").status, 0);
  ExpectItems(ape, "TRACK", expected.files[0]);
  ExpectItems(ape, "ALBUM", expected.album);
}

TEST_F(ApetoolGainTest, EightAndSixteenBitMonoAndStereo) {
  // Each file its own album (one folder each); the 24-bit stereo file
  // is long enough for a block.
  const struct {
    const char* name;
    const char* sample;
    // Handed to Make(); empty leaves the sample at its own width and channels.
    const char* sox;
  } cases[] = {
      {"8s", "loop_amen", "-b 8"},
      {"8m", "drum_roll", "-b 8"},
      {"16m", "guit_e_slide", ""},
      {"24s", "ambi_choir", "-b 24"},
  };
  // The five layouts that follow go through a single run, so the tool has to cope with a change of
  // width and channel count from one file to the next.
  std::string args = "--album-per-folder";
  for (const auto& c : cases) {
    // The folder must exist before Make() runs, as flac, sox and the encoder write into it.
    ASSERT_EQ(Shell(dir_, std::string("mkdir ") + c.name).status, 0);
    Make(std::string(c.name) + "/x", c.sample, c.sox);
    args += std::string(" ") + c.name + "/x.ape";
  }
  ASSERT_EQ(Gain(args).status, 0);
  for (const auto& c : cases) {
    const std::string ape = std::string(c.name) + "/x.ape";
    const Reference expected = Expected({Wav(ape)});
    ExpectItems(ape, "TRACK", expected.files[0]);
    // An album of one file has that file's figures, so the track reference is used for both kinds.
    ExpectItems(ape, "ALBUM", expected.files[0]);
  }
}

TEST_F(ApetoolGainTest, AlbumPerFolderAndTrackOnly) {
  // "two/sub" is nested so that the later walk with -r has to go down more than one level.
  ASSERT_EQ(Shell(dir_, "mkdir -p one two/sub").status, 0);
  const std::vector<std::string> one = {Make("one/a", "loop_amen"), Make("one/b", "ambi_lunar_land")};
  const std::vector<std::string> two = {Make("two/sub/c", "ambi_choir"), Make("two/sub/d", "guit_em9"),
                                        Make("two/sub/e", "bass_voxy_c")};
  const Reference first = Expected({"one/a.wav", "one/b.wav"});
  const Reference second = Expected({"two/sub/c.wav", "two/sub/d.wav", "two/sub/e.wav"});

  // The folders interleaved, and one named two ways.
  ToolRun run = Gain("--album-per-folder one/a.ape two/sub/c.ape ./one/b.ape two/sub/d.ape two/sub//e.ape");
  ASSERT_EQ(run.status, 0) << run.err;
  for (size_t i = 0; i < one.size(); ++i) {
    ExpectItems(one[i], "TRACK", first.files[i]);
    ExpectItems(one[i], "ALBUM", first.album);
  }
  for (size_t i = 0; i < two.size(); ++i) {
    ExpectItems(two[i], "TRACK", second.files[i]);
    ExpectItems(two[i], "ALBUM", second.album);
  }
  EXPECT_NE(run.out.find("album one"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("album two/sub"), std::string::npos) << run.out;

  // The same folders walked with -r: the same albums and figures.
  run = Gain("-n --json -r --album-per-folder one two");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json walked = nlohmann::json::parse(run.out);
  // Make() leaves a WAV beside each APE file, so the two folders hold ten files; a count of five
  // shows that the walk passes over the WAVs.
  ASSERT_EQ(walked["files"].size(), 5u);
  ASSERT_EQ(walked["albums"].size(), 2u);
  for (const nlohmann::json& file : walked["files"]) {
    const auto items = Items(file["file"].get<std::string>());
    // Compared as text with what the first run wrote: -n changes nothing, so the tags still hold
    // those items.
    for (const auto& [name, value] : file["items"].items()) EXPECT_EQ(items.at(name), value.get<std::string>()) << name;
  }
  // Without -r a folder is no file of the album: said, and the rest measured.
  run = Gain("-n one one/a.ape");
  EXPECT_EQ(run.status, 1);
  // The folder costs the run its zero status, but one/a.ape after it is still reported.
  EXPECT_NE(run.err.find("one: cannot open: it is a folder (-r takes the files in it)"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("one/a.ape"), std::string::npos) << run.out;

  // Track only: the track items, none for an album.
  const std::string lone = Make("lone", "loop_garzul");
  run = Gain("--track-only lone.ape");
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectItems(lone, "TRACK", Expected({"lone.wav"}).files[0]);
  ExpectNoItems(lone, "ALBUM");
  EXPECT_EQ(run.out.find("album"), std::string::npos) << run.out;
}

TEST_F(ApetoolGainTest, DryRunLeavesEveryFileByteForByte) {
  const std::string plain = Make("plain", "loop_amen");
  const std::string tagged = Make("tagged", "ambi_choir");
  // Starts with a track gain of its own, so the dry runs, the one with --clear among them, have
  // something they could wrongly replace or remove.
  ASSERT_EQ(Shell(dir_, Tool() + " tag --set Artist=Someone --set 'REPLAYGAIN_TRACK_GAIN=+9.00 dB' tagged.ape").status,
            0);
  // An ID3v1 tag alone at the end.
  Bytes id3(128, 0);
  // An ID3v1 tag is the last 128 bytes of a file and opens with "TAG"; the title begins at byte 3.
  id3[0] = 'T', id3[1] = 'A', id3[2] = 'G', id3[3] = 'x';
  const std::string old = Make("old", "guit_em9");
  Bytes withId3 = ReadFileBytes(dir_.Path(old));
  withId3.insert(withId3.end(), id3.begin(), id3.end());
  WriteFileBytes(dir_.Path(old), withId3);

  // Taken after the last preparation step, so a difference found below can only come from the runs
  // of gain.
  std::map<std::string, Bytes> before;
  for (const std::string& f : {plain, tagged, old}) before[f] = ReadFileBytes(dir_.Path(f));
  const std::string all = plain + " " + tagged + " " + old;
  for (const std::string& args : {"--dry-run " + all, "-n --json " + all, "-n --track-only " + all,
                                  "-n --album-per-folder -j 1 " + all, "--clear --dry-run " + all}) {
    const ToolRun run = Gain(args);
    EXPECT_EQ(run.status, 0) << args << ": " << run.err;
    // Compared after each run and not once at the end, so that a failure names the arguments that
    // changed the file.
    for (const auto& [f, bytes] : before) EXPECT_EQ(ReadFileBytes(dir_.Path(f)), bytes) << args << ": " << f;
  }

  // What the dry run printed is what is then written.
  const ToolRun dry = Gain("-n --json " + all);
  ASSERT_EQ(dry.status, 0) << dry.err;
  const nlohmann::json report = nlohmann::json::parse(dry.out);
  // The first run here that writes. The report was made before it, so the loop sets the forecast
  // against the tags now on disk.
  ASSERT_EQ(Gain(all).status, 0);
  for (const nlohmann::json& file : report["files"]) {
    const auto items = Items(file["file"].get<std::string>());
    for (const auto& [name, value] : file["items"].items()) {
      // tagged.ape keeps its own spelling, which is the same here.
      ASSERT_EQ(items.count(name), 1u) << file["file"] << " " << name;
      EXPECT_EQ(items.at(name), value.get<std::string>()) << file["file"] << " " << name;
    }
    // Gain and peak for the track, and the same two for the album.
    EXPECT_EQ(file["items"].size(), 4u);
  }
}

TEST_F(ApetoolGainTest, ReplacesItemsOfAnySpellingAndNeverTouchesTheAudio) {
  const std::string ape = Make("song", "loop_garzul");
  ASSERT_EQ(Shell(dir_, Tool() + " tag --set Title=Song --set 'replaygain_track_gain=+9.99 dB' "
                                  "--set ReplayGain_Album_Peak=2 --set Artist=Someone song.ape")
                .status,
            0);
  const Bytes tagged = ReadFileBytes(dir_.Path(ape));
  // The file without its tag, got by removing the tag from a copy; song.ape keeps the tag the test
  // is about. The result marks how many leading bytes must stay the same.
  const Bytes untagged = [&] {
    Bytes copy = tagged;
    WriteFileBytes(dir_.Path("copy.ape"), copy);
    EXPECT_EQ(Shell(dir_, Tool() + " tag --remove-all copy.ape").status, 0);
    return ReadFileBytes(dir_.Path("copy.ape"));
  }();

  const ToolRun run = Gain("song.ape");
  ASSERT_EQ(run.status, 0) << run.err;
  const Reference expected = Expected({"song.wav"});
  // Read as a list and not through Items(), whose map would sort the names and hide their order in
  // the tag.
  const std::vector<tag_test::Item> items = tag_test::ReadItems(dir_.Path(ape));
  std::vector<std::string> names;
  for (const tag_test::Item& item : items) names.push_back(item.name);
  // Replaced in place with their spelling; the missing ones added after.
  EXPECT_EQ(names, (std::vector<std::string>{"Title", "replaygain_track_gain", "ReplayGain_Album_Peak", "Artist",
                                             "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN"}));
  const auto byName = Items(ape);
  EXPECT_EQ(byName.at("Title"), "Song");
  EXPECT_EQ(byName.at("Artist"), "Someone");
  EXPECT_NEAR(*ape::ParseGain(byName.at("replaygain_track_gain")), *expected.files[0].gain, kGainTolerance);
  EXPECT_NEAR(*ape::ParsePeak(byName.at("ReplayGain_Album_Peak")), expected.album.peak, kPeakTolerance);

  // Everything before the tag is as the encoder wrote it.
  const Bytes after = ReadFileBytes(dir_.Path(ape));
  // Must hold before std::equal, which takes no end for the second range and would read past a
  // shorter file.
  ASSERT_GT(after.size(), untagged.size());
  EXPECT_TRUE(std::equal(untagged.begin(), untagged.end(), after.begin()));
  ASSERT_EQ(Shell(dir_, Tool() + " decode -q -f song.ape -o back.wav").status, 0);
  // Decoding back to the very same WAV shows that the audio still fits its headers after the tag
  // was rewritten.
  EXPECT_EQ(ReadFileBytes(dir_.Path("back.wav")), ReadFileBytes(dir_.Path("song.wav")));
}

TEST_F(ApetoolGainTest, WaitsForAnotherEditorOfTheFile) {
  const std::string ape = Make("song", "loop_amen");
  int error = 0;
  // While this editor is open, a second one has to wait, which is the state the run of gain below
  // is started in.
  ape_tag_editor* editor = ape_tag_editor_open(dir_.Path(ape).c_str(), 0, 0, &error);
  ASSERT_NE(editor, nullptr) << ape_strerror(error);
  const Bytes before = ReadFileBytes(dir_.Path(ape));
  ToolRun run;
  // `run` belongs to this thread until join(); the test reads it only after that.
  std::thread gain([&] { run = Gain("-q song.ape"); });
  // Gives gain the time to measure the short file and get as far as writing. The bytes must still
  // equal `before`.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(ReadFileBytes(dir_.Path(ape)), before) << "written while another editor held the file";
  ASSERT_EQ(ape_tag_editor_set(editor, "Title", "Held", 4, 0), APE_OK);
  ASSERT_EQ(ape_tag_editor_commit(editor), APE_OK);
  ape_tag_editor_close(editor);
  gain.join();
  EXPECT_EQ(run.status, 0) << run.err;
  // Both edits are there.
  const auto items = Items(ape);
  // Gain has to take up the tag as it stands after the wait. Had it written back a tag read
  // earlier, the title set meanwhile would be lost.
  EXPECT_EQ(items.at("Title"), "Held");
  EXPECT_EQ(items.count("REPLAYGAIN_TRACK_GAIN"), 1u);
}

TEST_F(ApetoolGainTest, KeepTimeKeepsTheModificationTime) {
  Make("song", "loop_amen");
  auto mtime = [&] {
    struct stat st {};
    EXPECT_EQ(stat(dir_.Path("song.ape").c_str(), &st), 0);
    return st.st_mtime;
  };
  // A date years back makes a fresh write show clearly, although st_mtime is compared in whole
  // seconds.
  ASSERT_EQ(Shell(dir_, "touch -d '2001-02-03 04:05:06' song.ape").status, 0);
  const time_t old = mtime();
  ASSERT_EQ(Gain("-q --keep-time song.ape").status, 0);
  // Shows that the file really was written; an unchanged time would mean nothing otherwise.
  EXPECT_EQ(Items("song.ape").size(), 4u);
  EXPECT_EQ(mtime(), old);
  ASSERT_EQ(Gain("-q --clear song.ape").status, 0);
  // The counterpart: a write without --keep-time does move the time, so the check above can tell
  // the two apart.
  EXPECT_NE(mtime(), old);
}

TEST_F(ApetoolGainTest, ClearRemovesTheFourItemsOnly) {
  const std::string ape = Make("song", "loop_amen");
  const std::string bare = Make("bare", "ambi_choir");
  ASSERT_EQ(Shell(dir_, Tool() + " tag --set Title=Song song.ape").status, 0);
  // Taken with the title set but before any gain items, so clearing must bring the file back to
  // exactly these bytes.
  const Bytes titled = ReadFileBytes(dir_.Path(ape));
  const Bytes untouched = ReadFileBytes(dir_.Path(bare));
  ASSERT_EQ(Gain("-q song.ape").status, 0);
  EXPECT_EQ(Items(ape).size(), 5u);
  ASSERT_EQ(Shell(dir_, Tool() + " tag --remove REPLAYGAIN_ALBUM_GAIN song.ape").status, 0);
  // Removed first and then set, the item lands at the end of the tag in lower case, which is why
  // the message below lists it last. Its value "1" shows that --clear goes by the name.
  ASSERT_EQ(Shell(dir_, Tool() + " tag --set replaygain_album_gain=1 song.ape").status, 0);

  const ToolRun run = Gain("--clear song.ape bare.ape");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir_.Path(ape)), titled);
  EXPECT_EQ(ReadFileBytes(dir_.Path(bare)), untouched);
  EXPECT_NE(run.out.find("song.ape: removed REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK, REPLAYGAIN_ALBUM_PEAK, "
                         "replaygain_album_gain"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("bare.ape: no ReplayGain items"), std::string::npos) << run.out;

  // The two options contradict each other and are refused together.
  EXPECT_EQ(Gain("--clear --track-only song.ape").status, 1);
}

TEST_F(ApetoolGainTest, FileTooShortForAGatedMeasurement) {
  // 0.32 s of 24-bit stereo: no 400 ms block, but a peak, and a place in
  // its album.
  const std::string tiny = Make("swash", "perc_swash");
  const std::string song = Make("amen", "loop_amen");
  const Reference expected = Expected({"amen.wav", "swash.wav"});
  // The reference must agree that there is no gain; otherwise the message and the missing track
  // items below would be wrong to expect.
  ASSERT_FALSE(expected.files[1].gain.has_value());

  const ToolRun run = Gain("amen.ape swash.ape");
  // One missing track gain is enough for status 1, yet the items that could be computed are still
  // written, as the checks below show.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("swash.ape: no track gain: too short for a loudness measurement (0.32 s of audio; a gated "
                         "measurement needs at least 0.40 s)"),
            std::string::npos)
      << run.err;
  ExpectNoItems(tiny, "TRACK");
  ExpectItems(tiny, "ALBUM", expected.album);
  ExpectItems(song, "TRACK", expected.files[0]);
  ExpectItems(song, "ALBUM", expected.album);
  // The album's peak is the short file's.
  EXPECT_EQ(expected.album.peak, expected.files[1].peak);

  // Alone it has no album either.
  const ToolRun alone = Gain("-n swash.ape");
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.err.find("album: no album gain: the album is too short"), std::string::npos) << alone.err;
}

TEST_F(ApetoolGainTest, DamagedFrameIsMeasuredAsTheSilenceItDecodesTo) {
  const std::string ape = Make("song", "loop_garzul");
  const Reference whole = Expected({"song.wav"});
  Bytes bytes = ReadFileBytes(dir_.Path(ape));
  // XOR with a value other than zero changes the byte whatever it was, and the middle of the file
  // lies in the compressed audio, away from headers and tag.
  bytes[bytes.size() / 2] ^= 0x5A;
  WriteFileBytes(dir_.Path(ape), bytes);
  ToolRun run = Shell(dir_, Tool() + " decode -q -f song.ape -o damaged.wav");
  // Status 2 reports the damage, but the WAV is still written, with silence for the bad frame.
  // That WAV is what the reference measures.
  ASSERT_EQ(run.status, 2) << run.err;
  const Reference expected = Expected({"damaged.wav"});

  run = Gain("song.ape");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("apetool gain: song.ape: frame "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("failed its check, measured as silence"), std::string::npos) << run.err;
  ExpectItems(ape, "TRACK", expected.files[0]);
  // Five times the gain tolerance: the damage must shift the result enough that figures of the
  // undamaged audio would fail the check above.
  EXPECT_GT(std::abs(*expected.files[0].gain - *whole.files[0].gain), 0.05);
}

TEST_F(ApetoolGainTest, FilesThatCannotBeMeasuredOrWritten) {
  const std::string a = Make("a", "loop_amen");
  const std::string b = Make("b", "ambi_choir");
  // Not an APE file: the others get their track items, the album none.
  ToolRun run = Gain("a.ape a.wav b.ape");
  EXPECT_EQ(run.status, 1);
  // The bad file stands between the two good ones, so b.ape also shows that the run goes on after
  // a failure.
  EXPECT_NE(run.err.find("a.wav"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("album: no album gain: a.wav could not be measured"), std::string::npos) << run.err;
  const Reference expected = Expected({"a.wav", "b.wav"});
  ExpectItems(a, "TRACK", expected.files[0]);
  ExpectItems(b, "TRACK", expected.files[1]);
  ExpectNoItems(a, "ALBUM");

  // A file that may not be written is measured (and a dry run of it
  // works), but left as it is.
  const Bytes before = ReadFileBytes(dir_.Path(b));
  ASSERT_EQ(chmod(dir_.Path(b).c_str(), 0444), 0);
  // Root may write to a file whatever its mode, so the refusal can only be seen as another user.
  if (getuid() != 0) {
    run = Gain("--clear b.ape");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(ReadFileBytes(dir_.Path(b)), before);
  }
  EXPECT_EQ(Gain("-n b.ape").status, 0);
  // Gives the owner write access again after the read-only part.
  chmod(dir_.Path(b).c_str(), 0644);

  EXPECT_EQ(Gain("missing.ape").status, 1);
  EXPECT_EQ(Gain("").status, 1);
  run = Gain("-");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("standard input"), std::string::npos) << run.err;
}

TEST_F(ApetoolGainTest, JsonReport) {
  Make("a", "loop_amen");
  Make("s", "perc_swash");
  const ToolRun run = Gain("-n --json a.ape s.ape");
  EXPECT_EQ(run.status, 1);
  const nlohmann::json json = nlohmann::json::parse(run.out);
  const Reference expected = Expected({"a.wav", "s.wav"});
  ASSERT_EQ(json["files"].size(), 2u);
  const nlohmann::json& a = json["files"][0];
  EXPECT_EQ(a["file"], "a.ape");
  EXPECT_EQ(a["status"], "ok");
  // Far tighter than kGainTolerance, as the report carries the unrounded number and not the text
  // of the item.
  EXPECT_NEAR(a["track"]["gain"].get<double>(), *expected.files[0].gain, 1e-6);
  // Gain is the distance to -18 LUFS: a track at -12 LUFS gets -6 dB.
  EXPECT_NEAR(a["track"]["loudness"].get<double>(), -18 - *expected.files[0].gain, 1e-6);
  EXPECT_NEAR(a["track"]["peak"].get<double>(), expected.files[0].peak, 1e-9);
  // An index into the "albums" array of the same report.
  EXPECT_EQ(a["album"], 0);
  EXPECT_EQ(a["items"].size(), 4u);
  const nlohmann::json& s = json["files"][1];
  // The error concerns the track gain alone; the entry still has a peak and the items for the
  // album.
  EXPECT_EQ(s["status"], "error");
  EXPECT_TRUE(s["track"]["gain"].is_null());
  EXPECT_EQ(s["items"].size(), 2u);  // the album's
  ASSERT_EQ(json["albums"].size(), 1u);
  EXPECT_NEAR(json["albums"][0]["gain"].get<double>(), *expected.album.gain, 1e-6);
  EXPECT_EQ(json["albums"][0]["files"], nlohmann::json({"a.ape", "s.ape"}));
}

TEST_F(ApetoolGainTest, SplitGivesEachTrackItsGainAndTheImagesAlbumGain) {
  // An image of three recordings; the sheet's tracks start at 8 s and at
  // 11.53 s (CD frames: 588 samples), so the second and third tracks do
  // not start where the recordings do.
  Make("a", "loop_garzul");
  Make("b", "loop_tabla");
  Make("c", "ambi_lunar_land");
  // Given several inputs, sox joins them end to end.
  ToolRun run = Shell(dir_, "sox a.wav b.wav c.wav album.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Shell(dir_, Tool() + " encode -q album.wav").status, 0);
  WriteFileBytes(dir_.Path("album.cue"),
                 tag_test::Text("PERFORMER \"P\"\nTITLE \"Album\"\nFILE \"album.ape\" WAVE\n"
                                "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:08:00\n"
                                "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:11:40\n"));
  // A CD has 75 frames a second, so 00:08:00 is 600 frames or 352800 samples, and 00:11:40 is 11 *
  // 75 + 40 = 865 frames or 508620 samples.
  const int64_t second = 600 * 588, third = (11 * 75 + 40) * 588;
  // The trailing "s" makes sox count in samples, so the cuts are exact. The second value of trim
  // is a length: t2 gets 508620 - 352800 = 155820 samples, and t3, with none, runs to the end.
  run = Shell(dir_, "sox album.wav t1.wav trim 0s " + std::to_string(second) + "s && sox album.wav t2.wav trim " +
                        std::to_string(second) + "s " + std::to_string(third - second) +
                        "s && sox album.wav t3.wav trim " + std::to_string(third) + "s");
  ASSERT_EQ(run.status, 0) << run.err;
  const Reference expected = Expected({"t1.wav", "t2.wav", "t3.wav"});

  run = Shell(dir_, Tool() + " split -q --gain -j 3 -o ape album.cue");
  ASSERT_EQ(run.status, 0) << run.err;
  run = Shell(dir_, Tool() + " split -q --gain --format flac -o flac album.cue");
  ASSERT_EQ(run.status, 0) << run.err;
  const char* names[] = {"01 - One", "02 - Two", "03 - Three"};
  std::string tracks;
  for (size_t i = 0; i < 3; ++i) {
    const std::string ape = std::string("ape/") + names[i] + ".ape";
    ExpectItems(ape, "TRACK", expected.files[i]);
    ExpectItems(ape, "ALBUM", expected.album);
    // Skips the five characters of "01 - ", leaving the title from the sheet.
    EXPECT_EQ(Items(ape).at("Title"), names[i] + 5);
    // Quoted because the track names hold spaces.
    tracks += " " + Quote(ape);
    // The FLAC tracks: Vorbis comments of the same names and values.
    const ToolRun tags = Shell(dir_, "metaflac --export-tags-to=- " + Quote(std::string("flac/") + names[i] + ".flac"));
    ASSERT_EQ(tags.status, 0) << tags.err;
    for (const char* item : ape::kReplayGainItems) {
      // With the "=" before it and the newline after it, the value must match whole and not just
      // as the beginning of a longer one.
      EXPECT_NE(tags.out.find(std::string(item) + "=" + Items(ape).at(item) + "\n"), std::string::npos)
          << names[i] << ": " << tags.out;
    }
  }
  // apetool gain over the tracks finds the same figures.
  const ToolRun again = Gain("-n --json" + tracks);
  // Run with -n so that the tags stay as split wrote them and the loop compares two separate
  // measurements.
  ASSERT_EQ(again.status, 0) << again.err;
  const nlohmann::json measured = nlohmann::json::parse(again.out);
  for (const nlohmann::json& file : measured["files"]) {
    const auto items = Items(file["file"].get<std::string>());
    for (const auto& [name, value] : file["items"].items()) EXPECT_EQ(items.at(name), value.get<std::string>()) << name;
  }

  // WAV tracks cannot hold the items: refused before anything is written.
  run = Shell(dir_, Tool() + " split --gain --format wav -o wav album.cue");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("WAV files hold no ReplayGain items"), std::string::npos) << run.err;
  // The refusal comes before even the output folder is made.
  EXPECT_FALSE(FileExists(dir_.Path("wav")));
}

TEST_F(ApetoolGainTest, OtherCommandsCarryTheItems) {
  const std::string ape = Make("song", "loop_amen");
  ASSERT_EQ(Gain("-q song.ape").status, 0);
  // Read once after gain; the other commands below must show these same strings.
  const auto items = Items(ape);

  // FLAC output: Vorbis comments of the same names and values.
  ToolRun run = Shell(dir_, Tool() + " decode -q --format flac song.ape -o song.flac");
  ASSERT_EQ(run.status, 0) << run.err;
  run = Shell(dir_, "metaflac --export-tags-to=- song.flac");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : ape::kReplayGainItems) {
    EXPECT_NE(run.out.find(std::string(name) + "=" + items.at(name) + "\n"), std::string::npos) << run.out;
  }

  // tag lists them as they are; info as values too.
  run = Shell(dir_, Tool() + " tag song.ape");
  EXPECT_NE(run.out.find("REPLAYGAIN_TRACK_GAIN=" + items.at("REPLAYGAIN_TRACK_GAIN") + "\n"), std::string::npos)
      << run.out;
  run = Shell(dir_, Tool() + " info song.ape");
  EXPECT_NE(run.out.find("replay gain:           track " + items.at("REPLAYGAIN_TRACK_GAIN") + ", peak " +
                         items.at("REPLAYGAIN_TRACK_PEAK") + "; album " + items.at("REPLAYGAIN_ALBUM_GAIN") +
                         ", peak " + items.at("REPLAYGAIN_ALBUM_PEAK") + "\n"),
            std::string::npos)
      << run.out;
  run = Shell(dir_, Tool() + " info --json song.ape");
  const nlohmann::json json = nlohmann::json::parse(run.out);
  // The tolerance is this small because info parses the text of the item and measures nothing, so
  // both sides start from the same digits.
  EXPECT_NEAR(json["replayGain"]["trackGain"].get<double>(), *ape::ParseGain(items.at("REPLAYGAIN_TRACK_GAIN")), 1e-9);
  EXPECT_NEAR(json["replayGain"]["albumPeak"].get<double>(), *ape::ParsePeak(items.at("REPLAYGAIN_ALBUM_PEAK")), 1e-9);
}

}  // namespace
