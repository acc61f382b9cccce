// Runs the built apetool on sample files.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/container/ape_fixture.h"

namespace {

// Runs the built apetool through the shell and compares its exit status, standard output and
// standard error with what sample files must give. A test writes a sample to the temp directory,
// passes its quoted path to Apetool and checks the ToolRun that comes back; JSON output goes on to
// ExpectJson, where Python evaluates it. Runs share two capture files with fixed names, so each
// result is read into memory before the next run overwrites them. Whole files must give status 0,
// files cut after the header 2, and unusable ones 1.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives the same empty string as an empty file. Appending by length
// keeps zero bytes in the output.
std::string Slurp(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// The arguments reach the shell as they stand, so callers pass paths through Quote and may put
// several options in one string.
ToolRun Apetool(const std::string& args) {
  const std::string out = fixture::TempDir() + "/stdout.txt";
  const std::string err = fixture::TempDir() + "/stderr.txt";
  const std::string command = std::string("'") + APE_BINARY_DIR + "/bin/apetool' " + args + " >'" + out +
                              "' 2>'" + err + "'";
  // The result of system is a wait status, not an exit code: on Linux an exit with 2 arrives as
  // 512. A shell that did not exit normally gives -1, which matches no expected status.
  const int raw = std::system(command.c_str());
  return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

// Single quotes keep spaces and dollar signs from the shell; the path must not contain a single
// quote itself.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

bool HasPython() { return std::system("python3 -c 'pass' >/dev/null 2>&1") == 0; }

// Checks with Python that `json` is one JSON object and that `checks` (a
// Python expression over `d`) holds.
void ExpectJson(const std::string& json, const std::string& checks) {
  // The skip returns from this helper only: the test is marked as skipped, but its remaining lines
  // still run.
  if (!HasPython()) GTEST_SKIP() << "python3 is needed to check the JSON";
  const std::string path = fixture::WriteTemp("out.json", fixture::Bytes(json.begin(), json.end()));
  // The script stands inside double quotes on the command line, so the checks must write Python
  // strings with single quotes and avoid the dollar sign and backquotes. A false check exits with
  // 3; bad JSON or a missing key raises an exception, which also gives a nonzero status.
  const std::string script = "import json,sys; d=json.load(open(sys.argv[1])); assert isinstance(d, dict); "
                             "ok = " + checks + "; sys.exit(0 if ok else 3)";
  const std::string command = "python3 -c \"" + script + "\" '" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << json;
}

TEST(ApetoolInfoTest, CurrentLayoutWithId3v2JunkAndApeTag) {
  const fixture::SampleCurrent sample;
  const std::string path = fixture::WriteTemp("current.ape", sample.bytes);
  const ToolRun text = Apetool("info " + Quote(path));
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.err, "");
  // The numbers depend on each other: 2 * 73728 + 1000 = 148456 blocks, times 4 bytes = 593824
  // data bytes, plus 44 and 12 = 593880 in all. 148456 / 44100 Hz is 3.366 s. Each line is
  // searched for by itself, so their order is not checked, but the column spacing is.
  const char* lines[] = {
      "version:               3990\n",
      "compression level:     3000 (high)\n",
      "format flags:          0x0000\n",
      "channels:              2\n",
      "sample rate:           44100 Hz\n",
      "bits per sample:       16\n",
      "block align:           4 bytes\n",
      "blocks per frame:      73728\n",
      "final frame blocks:    1000\n",
      "total frames:          3\n",
      "total blocks:          148456\n",
      "length:                0:00:03.366 (3366 ms)\n",
      "decompressed bitrate:  1411 kbit/s\n",
      "WAV header bytes:      44\n",
      "WAV data bytes:        593824\n",
      "WAV terminating bytes: 12\n",
      "WAV total bytes:       593880\n",
      "junk header bytes:     90\n",
      "seek table elements:   3\n",
      "  Title: Test Song\n",
      "  Artist: Caf\xC3\xA9\n",
      "  Cover: <binary, 5 bytes>\n",
  };
  for (const char* line : lines) EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
  const std::string tagLine = "tag:                   APE 2000 (" + std::to_string(sample.tag.size()) + " bytes, 3 fields)\n";
  EXPECT_NE(text.out.find(tagLine), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("APE total bytes:       " + std::to_string(sample.bytes.size()) + "\n"), std::string::npos);

  const ToolRun json = Apetool("info --json " + Quote(path));
  ASSERT_EQ(json.status, 0) << json.err;
  ExpectJson(json.out,
             "d['version'] == 3990 and d['compressionLevel'] == 3000 and d['compressionLevelName'] == 'high' and "
             "d['channels'] == 2 and d['sampleRate'] == 44100 and d['totalBlocks'] == 148456 and "
             "d['lengthMs'] == 3366 and d['length'] == '0:00:03.366' and d['junkHeaderBytes'] == 90 and "
             "d['wavTerminatingBytes'] == 12 and d['seekTableElements'] == 3 and "
             "d['apeTotalBytes'] == " + std::to_string(sample.bytes.size()) + " and "
             "d['tag']['kind'] == 'APE 2000' and d['tag']['bytes'] == " + std::to_string(sample.tag.size()) +
             " and [f['name'] for f in d['tag']['fields']] == ['Title', 'Artist', 'Cover'] and "
             "d['tag']['fields'][1]['value'] == 'Caf\\u00e9' and d['tag']['fields'][2]['binary'] and "
             "d['tag']['fields'][2]['value'] == '<binary, 5 bytes>'");
}

TEST(ApetoolInfoTest, LegacyLayoutWithId3v1) {
  const std::string path = fixture::WriteTemp("legacy.ape", fixture::SampleLegacy().bytes);
  const ToolRun text = Apetool("info " + Quote(path));
  ASSERT_EQ(text.status, 0) << text.err;
  // 0x0023 has three bits set, hence three names, and is the 35 of the JSON check. The length
  // follows from 295412 / 22050 Hz = 13.397 s.
  const char* lines[] = {
      "version:               3950\n",
      "compression level:     2000 (normal)\n",
      "format flags:          0x0023 (8-bit, CRC, create WAV header)\n",
      "channels:              1\n",
      "sample rate:           22050 Hz\n",
      "bits per sample:       8\n",
      "blocks per frame:      294912\n",
      "total blocks:          295412\n",
      "length:                0:00:13.397 (13397 ms)\n",
      "WAV header bytes:      44\n",
      "junk header bytes:     0\n",
      "tag:                   ID3v1 (128 bytes, 5 fields)\n",
      "  Artist: Someone\n",
      "  Title: Old Song\n",
      "  Year: 1998\n",
      "  Track: 3\n",
      "  Genre: Jazz\n",
  };
  for (const char* line : lines) EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;

  const ToolRun json = Apetool("info " + Quote(path) + " --json");
  ASSERT_EQ(json.status, 0) << json.err;
  // The tag fields are compared as a dictionary, so their order is free here, while the APE tag
  // test fixes it with a list.
  ExpectJson(json.out,
             "d['version'] == 3950 and d['formatFlags'] == 35 and "
             "d['formatFlagNames'] == ['8-bit', 'CRC', 'create WAV header'] and d['bitsPerSample'] == 8 and "
             "d['tag']['kind'] == 'ID3v1' and d['tag']['bytes'] == 128 and "
             "{f['name']: f['value'] for f in d['tag']['fields']} == "
             "{'Artist': 'Someone', 'Title': 'Old Song', 'Year': '1998', 'Track': '3', 'Genre': 'Jazz'}");
}

TEST(ApetoolInfoTest, FailuresGiveOneLineAndStatus1) {
  const fixture::Bytes current = fixture::SampleCurrent().bytes;
  struct Case {
    const char* label;
    std::string path;
    std::string message;
  };
  const std::string missing = fixture::TempDir() + "/missing.ape";
  const std::string foreign = fixture::WriteTemp("foreign.txt", fixture::Repeat('q', 3000));
  // 150 bytes are the 90 junk bytes and 60 of the 132 that precede the frames, so the cut falls
  // within the header data. A cut after it would give status 2 instead.
  const std::string cut = fixture::WriteTemp("cut.ape", fixture::Bytes(current.begin(), current.begin() + 150));
  const Case cases[] = {
      {"missing", missing, "apetool info: " + missing + ": cannot open: No such file or directory\n"},
      {"not_ape", foreign, "apetool info: " + foreign + ": not an APE file\n"},
      {"truncated", cut, "apetool info: " + cut + ": truncated APE file (header data runs past the end of the file)\n"},
  };
  for (const Case& c : cases) {
    for (const char* form : {"", " --json"}) {
      const ToolRun run = Apetool("info " + Quote(c.path) + form);
      EXPECT_EQ(run.status, 1) << c.label;
      // Comparing the whole text, not a part of it, proves that the single line is all there is,
      // with --json as well.
      EXPECT_EQ(run.err, c.message) << c.label;
      EXPECT_EQ(run.out, "") << c.label;
    }
  }
  const ToolRun noFile = Apetool("info");
  EXPECT_EQ(noFile.status, 1);
}

// A file cut short after its header is shown with what its header says and
// what it lacks, as verify and decode tell it, and counts as damaged.
TEST(ApetoolInfoTest, CutFilesAreShownWithWhatTheyLack) {
  const fixture::Bytes current = fixture::SampleCurrent().bytes;
  const fixture::Bytes legacy = fixture::SampleLegacy().bytes;
  struct Case {
    const char* label;
    std::string path;
    std::string lack;  // the problem's words
    std::string json;  // checks of d['truncated']
  };
  // Frame numbers count from 0, so frame 1 is the second one. It starts at block 73728, and 73728
  // / 44100 Hz gives 1.671 s. A frame that is partly there counts as lost whole, which makes
  // 148456 - 73728 = 74728 lost blocks. In the second case the frames end at byte 552 and 5 of the
  // 12 terminating bytes remain, so 7 are missing and no frame is lost.
  const Case cases[] = {
      // 90 + 132 + 200 bytes: the file ends inside the second frame; its last
      // 50 bytes, the third frame's 80 and the 12 terminating ones are gone.
      {"frames_cut", fixture::WriteTemp("cut_frames.ape", fixture::Bytes(current.begin(), current.begin() + 422)),
       "truncated: the file ends inside frame 1 of 3, 142 bytes are missing; 0:01.671-0:03.366 is lost",
       "t['missingBytes'] == 142 and t['firstLostFrame'] == 1 and t['lostBlocks'] == 148456 - 73728"},
      {"terminating_data_cut",
       fixture::WriteTemp("cut_end.ape", fixture::Bytes(current.begin(), current.begin() + 552 + 5)),
       "truncated: 7 bytes are missing at the end of the file", "t['missingBytes'] == 7 and 'firstLostFrame' not in t"},
      // The legacy file's last frame starts at byte 80.
      {"legacy_frames_cut", fixture::WriteTemp("cut_legacy.ape", fixture::Bytes(legacy.begin(), legacy.begin() + 80)),
       "truncated: ", "t['missingBytes'] > 0"},
  };
  for (const Case& c : cases) {
    const ToolRun text = Apetool("info " + Quote(c.path));
    EXPECT_EQ(text.status, 2) << c.label;
    // Searching backwards from position 0 can match only at the start, so lack may be just the
    // beginning of the message.
    EXPECT_EQ(text.err.rfind("apetool info: " + c.path + ": " + c.lack, 0), 0u) << c.label << ": " << text.err;
    EXPECT_EQ(std::count(text.err.begin(), text.err.end(), '\n'), 1) << c.label << ": " << text.err;
    EXPECT_NE(text.out.find("\nversion:               "), std::string::npos) << c.label << ": " << text.out;
    EXPECT_NE(text.out.find("\ntotal blocks:          "), std::string::npos) << c.label << ": " << text.out;
    // The 11 characters dropped are "truncated: ", since the report pads that label to its own
    // column. The legacy case has nothing after them, so only its label is looked for.
    EXPECT_NE(text.out.find("\ntruncated:             " + c.lack.substr(11)), std::string::npos)
        << c.label << ": " << text.out;
    const ToolRun json = Apetool("info --json " + Quote(c.path));
    EXPECT_EQ(json.status, 2) << c.label;
    ExpectJson(json.out, "(lambda t: " + c.json + ")(d['truncated']) and len(d['problems']) == 1");
  }
  const ToolRun whole = Apetool("info --json " + Quote(fixture::WriteTemp("whole.ape", current)));
  EXPECT_EQ(whole.status, 0) << whole.err;
  ExpectJson(whole.out, "d['truncated'] is None and d['problems'] == []");
}

// A sparse file of 5.25 GiB: a header whose seek table wraps at 4 GiB, and
// a hole where its frames would be. Its sizes and length are shown whole,
// and its 5.25 GiB of PCM make a WAV file of RF64.
TEST(ApetoolInfoTest, FilesPast4GiBAreShownWhole) {
  fixture::CurrentLayout h;
  h.totalFrames = 8;
  h.blocksPerFrame = 1 << 27;
  h.finalFrameBlocks = 1000;
  h.bitsPerSample = 24;
  h.formatFlags = 0x20;
  // The table gets its eight entries before the header is measured, because first must be the
  // offset behind the full table.
  h.seekTable.assign(8, 0);
  constexpr int64_t kStep = int64_t{768} << 20;
  const auto first = static_cast<int64_t>(h.Build().size());
  // The cast keeps the low 32 bits. Entry 5 lies at 3.75 GiB and still fits; entry 6, at 4.5 GiB,
  // is stored as first + 512 MiB, below the entry before it.
  for (size_t i = 0; i < 8; ++i) h.seekTable[i] = static_cast<uint32_t>(first + static_cast<int64_t>(i) * kStep);
  h.frameDataBytes = static_cast<uint64_t>(7 * kStep + 4096);
  const int64_t size = first + 7 * kStep + 4096;
  const std::string path = fixture::WriteTemp("huge.ape", h.Build());
  if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) GTEST_SKIP() << "no sparse files here";
  const ToolRun text = Apetool("info " + Quote(path));
  const ToolRun json = Apetool("info --json " + Quote(path));
  // Both runs are over, so the file goes before any check can fail.
  unlink(path.c_str());
  EXPECT_EQ(text.status, 0) << text.err;
  // 7 * 134217728 + 1000 = 939525096 blocks. At 6 bytes each that is 5637150576 bytes, more than
  // 32 bits hold, so the product needs the 64-bit type.
  const int64_t blocks = int64_t{7} * (1 << 27) + 1000;
  for (const std::string& line : std::initializer_list<std::string>{"total blocks:          " + std::to_string(blocks),
                                  "WAV data bytes:        " + std::to_string(blocks * 6),
                                  "WAV header bytes:      80",  // an RF64 header stands in
                                  "APE total bytes:       " + std::to_string(size),
                                  "length:                5:55:04."}) {
    // The length ends in a dot and leaves the milliseconds open; the other lines must end right
    // after the number, so a longer one does not match.
    EXPECT_NE(text.out.find(line + (line.back() == '.' ? "" : "\n")), std::string::npos) << line << "\n" << text.out;
  }
  EXPECT_EQ(json.status, 0) << json.err;
  ExpectJson(json.out, "d['totalBlocks'] == " + std::to_string(blocks) + " and d['apeTotalBytes'] == " +
                           std::to_string(size) + " and d['problems'] == []");
}

TEST(ApetoolInfoTest, HelpDescribesTheCommand) {
  const ToolRun help = Apetool("info --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: apetool info [OPTIONS] FILE..."), std::string::npos);
  const ToolRun overview = Apetool("--help");
  EXPECT_NE(overview.out.find("info"), std::string::npos);
}

}  // namespace
