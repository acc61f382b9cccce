// apetool's command line as a user meets it: batches with default names,
// the shared options, summaries, usage errors and help.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// The tool from the build tree, so the tests run the binary just built and not an installed one.
const std::string kTool = std::string(APE_BINARY_DIR) + "/bin/apetool";

using ToolRun = ShellRun;
ToolRun Shell(const TempDir& dir, const std::string& command) { return RunShell(dir, command); }

// Counts newlines, so a last line without one is not counted.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Appends the low bytes of v, lowest first, as WAV fields are stored: 44100 in 4 bytes gives 44 AC
// 00 00.
void Put(std::vector<uint8_t>* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A canonical 16-bit stereo WAV file of `blocks` blocks of music.
std::vector<uint8_t> Wav(int32_t blocks, uint32_t seed = 1) {
  const std::vector<uint8_t> pcm = MakePcm(Signal::Music, 16, 2, blocks, seed);
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own 8 bytes of tag and size: a 44-byte header less 8 is 36, plus
  // the samples.
  Put(&w, static_cast<uint32_t>(36 + pcm.size()), 4);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(&w, 16, 4);
  // The fmt fields in order: PCM tag 1, 2 channels, the sample rate, 176400 bytes a second, 4
  // bytes a block, 16 bits a sample.
  Put(&w, 1, 2);
  Put(&w, 2, 2);
  Put(&w, 44100, 4);
  Put(&w, 44100 * 4, 4);
  Put(&w, 4, 2);
  Put(&w, 16, 2);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  Put(&w, static_cast<uint32_t>(pcm.size()), 4);
  w.insert(w.end(), pcm.begin(), pcm.end());
  return w;
}

// A file that cannot be examined gives -1, which fails both the equality and the greater-than
// checks made on it.
time_t ModificationTime(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// Gives each test a fresh folder with two good WAV files and one that is not audio. The commands
// name files relative to that folder, so messages can be compared without its path.
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Length and seed both differ, so outputs that got swapped between the two files would not
    // compare equal.
    a_ = Wav(30000, 1);
    b_ = Wav(20000, 2);
    WriteFileBytes(dir_.Path("a.wav"), a_);
    WriteFileBytes(dir_.Path("b.wav"), b_);
    WriteFileBytes(dir_.Path("bad.wav"), {'n', 'o', 't', ' ', 'w', 'a', 'v'});
  }
  TempDir dir_;
  std::vector<uint8_t> a_, b_;
};

// Each input gets its output beside it; a bad file among them is reported
// and the others are still written; the exit status is the worst.
TEST_F(Batch, SeveralInputsGoOnAfterAFailedOne) {
  // The bad file stands in the middle, so b.ape shows that work went on after the failure and
  // a.ape that earlier work was kept.
  ToolRun r = Shell(dir_, kTool + " encode a.wav bad.wav b.wav");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(FileExists(dir_.Path("a.ape")));
  EXPECT_TRUE(FileExists(dir_.Path("b.ape")));
  EXPECT_FALSE(FileExists(dir_.Path("bad.ape")));
  // One line per file, in input order: two summaries and the error.
  ASSERT_EQ(Lines(r.err), 3u) << r.err;
  // The positions of the three messages in standard error must rise in the order of the operands,
  // even if the files finish in another order.
  EXPECT_LT(r.err.find("a.wav -> a.ape: "), r.err.find("bad.wav")) << r.err;
  EXPECT_LT(r.err.find("bad.wav"), r.err.find("b.wav -> b.ape: ")) << r.err;
  EXPECT_NE(r.err.find("ratio "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("x real time"), std::string::npos) << r.err;

  // Neither out nor out/wav exists yet, so the tool has to create the whole path. Under -q a
  // success leaves standard error empty.
  r = Shell(dir_, kTool + " decode -q a.ape b.ape --output-dir out/wav");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ReadFileBytes(dir_.Path("out/wav/a.wav")) == a_);
  EXPECT_TRUE(ReadFileBytes(dir_.Path("out/wav/b.wav")) == b_);

  r = Shell(dir_, kTool + " verify a.ape missing.ape b.ape");
  EXPECT_EQ(r.status, 1);
  // Results go to standard output and the missing file to standard error. Both files count one
  // frame, as 30000 and 20000 blocks fit into a single frame at the default settings.
  EXPECT_EQ(r.out, "a.ape: 1 frame checked, 0 failed\nb.ape: 1 frame checked, 0 failed\n");
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
}

// The result of every thread count and of files in parallel is the same.
TEST_F(Batch, FilesInParallelGiveTheSameFiles) {
  // Two folders keep the runs apart, so neither meets the other's outputs and -f is not needed.
  ASSERT_EQ(Shell(dir_, kTool + " encode -q -j 1 a.wav b.wav --output-dir one").status, 0);
  ASSERT_EQ(Shell(dir_, kTool + " encode -q -j 8 a.wav b.wav --output-dir many").status, 0);
  for (const char* name : {"a.ape", "b.ape"}) {
    EXPECT_TRUE(ReadFileBytes(dir_.Path(std::string("one/") + name)) ==
                ReadFileBytes(dir_.Path(std::string("many/") + name)))
        << name;
  }
}

// Without the -- the name would be read as options. The default output keeps the dash as well,
// -dash.ape.
TEST_F(Batch, OperandsAfterTheEndOfOptions) {
  WriteFileBytes(dir_.Path("-dash.wav"), a_);
  const ToolRun r = Shell(dir_, kTool + " encode -q -- -dash.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(FileExists(dir_.Path("-dash.ape")));
}

// An existing output is kept without -f and replaced with it.
TEST_F(Batch, ExistingOutputsNeedForce) {
  // Four bytes that no encoder run would produce, so an overwritten file cannot be mistaken for
  // the kept one.
  WriteFileBytes(dir_.Path("a.ape"), {'k', 'e', 'e', 'p'});
  ToolRun r = Shell(dir_, kTool + " encode a.wav b.wav");
  // The refusal concerns one file: b.ape is still written, yet the status is that of the refused
  // file.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a.ape already exists; use -f to replace it"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFileBytes(dir_.Path("a.ape")) == std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(FileExists(dir_.Path("b.ape")));
  r = Shell(dir_, kTool + " encode -q -f a.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  // The WAV bytes are captured from standard output, so a message printed there would break the
  // comparison.
  r = Shell(dir_, kTool + " decode -q a.ape -");
  EXPECT_TRUE(std::vector<uint8_t>(r.out.begin(), r.out.end()) == a_);
}

// The time travels along the chain a.wav, a.ape, kept.wav, so it must survive an encode and a
// decode. With --no-keep-time the new file gets the present time, which is later.
TEST_F(Batch, OutputsKeepTheInputsTimeUnlessTold) {
  struct utimbuf old {};
  old.actime = old.modtime = 1000000000;  // 2001
  ASSERT_EQ(::utime(dir_.Path("a.wav").c_str(), &old), 0);
  ASSERT_EQ(Shell(dir_, kTool + " encode -q a.wav").status, 0);
  EXPECT_EQ(ModificationTime(dir_.Path("a.ape")), 1000000000);
  ASSERT_EQ(Shell(dir_, kTool + " decode -q a.ape -o kept.wav").status, 0);
  EXPECT_EQ(ModificationTime(dir_.Path("kept.wav")), 1000000000);
  ASSERT_EQ(Shell(dir_, kTool + " decode -q --no-keep-time a.ape -o new.wav").status, 0);
  EXPECT_GT(ModificationTime(dir_.Path("new.wav")), 1000000000);
}

// --delete-input removes an input only once its output has been checked.
TEST_F(Batch, DeleteInputOnlyAfterVerifying) {
  // The good input goes and the bad one stays, within one command: the decision is made for each
  // file.
  ToolRun r = Shell(dir_, kTool + " encode -q --delete-input a.wav bad.wav");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(FileExists(dir_.Path("a.wav")));
  EXPECT_TRUE(FileExists(dir_.Path("bad.wav")));
  r = Shell(dir_, kTool + " decode -q a.ape -");
  EXPECT_TRUE(std::vector<uint8_t>(r.out.begin(), r.out.end()) == a_);

  // A file with a damaged frame decodes with status 2 and stays.
  std::vector<uint8_t> ape = ReadFileBytes(dir_.Path("a.ape"));
  // One flipped bit in the middle of the file lands in the audio data of its single frame, so the
  // file still opens and just that frame fails its check.
  ape[ape.size() / 2] ^= 0x40;
  WriteFileBytes(dir_.Path("damaged.ape"), ape);
  r = Shell(dir_, kTool + " decode --delete-input damaged.ape");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(FileExists(dir_.Path("damaged.ape")));
  EXPECT_NE(r.err.find("damaged.ape is kept"), std::string::npos) << r.err;

  // Written into a device, the output cannot stand for the input.
  r = Shell(dir_, kTool + " decode -q --delete-input a.ape -o /dev/null");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(FileExists(dir_.Path("a.ape")));
  EXPECT_NE(r.err.find("/dev/null is not a regular file, so a.ape is kept"), std::string::npos) << r.err;

  // a.wav was deleted by the encode above, so no -f is needed and a.ape is the last copy of the
  // audio until this decode succeeds.
  r = Shell(dir_, kTool + " decode -v --delete-input a.ape -o a.wav");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(FileExists(dir_.Path("a.ape")));
  EXPECT_TRUE(ReadFileBytes(dir_.Path("a.wav")) == a_);
  EXPECT_NE(r.err.find("deleted a.ape"), std::string::npos) << r.err;
}

// Mistakes on the command line: one line naming the mistake and where help
// is, exit status 1, nothing written.
TEST_F(Batch, UsageErrorsAreOneLineWithAHint) {
  const struct {
    const char* args;
    const char* needle;
  } cases[] = {
      {"encode --bogus a.wav", "unknown option '--bogus'"},
      {"encode", "expected INPUT"},
      {"encode a.wav b.wav -o x.ape", "use --output-dir for 2 inputs"},
      {"encode --level 7 a.wav", "invalid level '7'"},
      {"encode -j 999 a.wav", "-j takes a thread count"},
      {"decode --delete-input a.wav -o -", "--delete-input needs an output file"},
      {"decode - --delete-input -o x.wav", "cannot delete standard input"},
      {"verify", "expected FILE"},
      {"info --json", "expected FILE"},
      {"play a.wav b.wav -o x.wav", "single address"},
      {"play --seek x a.wav", "--seek: 'x' is not a position: a position is seconds or [hh:]mm:ss[.frac]"},
      {"play --seek -1 a.wav", "--seek: '-1' is negative"},
      {"decode --skip x a.ape", "--skip: 'x' is not a position: a position is samples or [hh:]mm:ss[.frac]"},
      {"decode --skip 1.5 a.ape", "--skip: '1.5' is not a whole number of samples"},
      {"decode --until 1:60 a.ape", "--until: '1:60': seconds go from 00 to 59"},
      {"decode --skip +5 a.ape", "--skip: '+5' cannot start with '+'"},
      {"decode --skip 10 --delete-input a.ape", "--delete-input with --skip or --until would lose the rest"},
      {"mux a.wav b.wav -o x.ape", "--output-dir"},
      // Commands without -j name it as the others name an unknown option.
      {"cue -j 4 a.cue", "unknown option '-j'"},
      {"info -j 4 a.ape", "unknown option '-j'"},
      {"tag -j 4 a.ape", "unknown option '-j'"},
      {"play -j 4 a.ape", "unknown option '-j'"},
  };
  for (const auto& c : cases) {
    const ToolRun r = Shell(dir_, kTool + " " + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(Lines(r.err), 1u) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.needle), std::string::npos) << c.args << ": " << r.err;
    const std::string command = std::string(c.args).substr(0, std::string(c.args).find(' '));
    EXPECT_NE(r.err.find("(see apetool " + command + " --help)"), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
  for (const char* name : {"a.ape", "b.ape", "x.ape", "x.wav"}) EXPECT_FALSE(FileExists(dir_.Path(name))) << name;
  const ToolRun r = Shell(dir_, kTool + " nosuchcommand");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "apetool: unknown command 'nosuchcommand' (see apetool --help)\n");
}

// A WAV stream whose header leaves its lengths open (0 or 0xFFFFFFFF, as
// writers that stream before they know the length leave them) holds audio
// up to the end of the stream: encoded from a pipe, it decodes to the same
// bytes and verifies whole, a last partial block included; the player's
// WAV output to a pipe is such a stream.
TEST_F(Batch, PipesOfUnknownLengthEncodeByteForByte) {
  auto withSizes = [this](uint32_t riff, uint32_t data, size_t extra) {
    std::vector<uint8_t> w = a_;
    for (int i = 0; i < 4; ++i) {
      w[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
      w[40 + i] = static_cast<uint8_t>(data >> (8 * i));
    }
    w.insert(w.end(), extra, 0x5A);  // bytes of a block cut short
    return w;
  };
  const struct {
    const char* label;
    std::vector<uint8_t> wav;
  } cases[] = {
      {"both open", withSizes(0xFFFFFFFF, 0xFFFFFFFF, 0)},
      {"both zero", withSizes(0, 0, 0)},
      {"data open", withSizes(static_cast<uint32_t>(a_.size() - 8), 0xFFFFFFFF, 0)},
      {"open with a partial block", withSizes(0xFFFFFFFF, 0xFFFFFFFF, 3)},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir_.Path("stream.wav"), c.wav);
    ToolRun r = Shell(dir_, "cat stream.wav | " + kTool + " encode -q -f - -o s.ape");
    ASSERT_EQ(r.status, 0) << c.label << ": " << r.err;
    r = Shell(dir_, kTool + " decode -q s.ape -o -");
    EXPECT_EQ(r.status, 0) << c.label << ": " << r.err;
    EXPECT_TRUE(std::vector<uint8_t>(r.out.begin(), r.out.end()) == c.wav) << c.label;
    r = Shell(dir_, kTool + " verify -q s.ape");
    EXPECT_EQ(r.status, 0) << c.label << ": " << r.err;
  }
  ASSERT_EQ(Shell(dir_, kTool + " encode -q a.wav").status, 0);
  ToolRun r = Shell(dir_, kTool + " play -q a.ape -o - | " + kTool + " encode -q - -o played.ape");
  ASSERT_EQ(r.status, 0) << r.err;
  // Through cat, so that the player's output stays a pipe (a redirection
  // to a file would let it set the sizes at the end).
  r = Shell(dir_, kTool + " play -q a.ape -o - | cat > played.wav && " + kTool +
                      " decode -q played.ape -o - | cmp - played.wav");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<uint8_t> played = ReadFileBytes(dir_.Path("played.wav"));
  ASSERT_GE(played.size(), 44u);
  EXPECT_TRUE(std::vector<uint8_t>(played.begin() + 40, played.begin() + 44) == std::vector<uint8_t>(4, 0xFF));
  r = Shell(dir_, kTool + " decode -q played.ape -o p.flac && flac -d -s -c p.flac | cmp - a.wav");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// An APE file written to standard output is the whole file, the same bytes
// as one written to a file, whether standard output is a file, a pipe or
// standard input came from a pipe too; the frames wait in a nameless
// temporary file, which leaves nothing behind.
TEST_F(Batch, EncodeToStandardOutputGivesTheWholeFile) {
  ASSERT_EQ(Shell(dir_, kTool + " encode -q a.wav -o file.ape").status, 0);
  const std::vector<uint8_t> file = ReadFileBytes(dir_.Path("file.ape"));
  const struct {
    const char* command;
    const char* summary;  // the start of the line on standard error
  } cases[] = {
      {"encode a.wav -o - > x.ape", "apetool encode: a.wav -> standard output: "},
      {"encode a.wav - | cat > x.ape", "apetool encode: a.wav -> standard output: "},
      {"encode -o - - < a.wav | cat > x.ape", "apetool encode: standard input -> standard output: "},
      {"encode -q -j 4 a.wav -o - > x.ape", ""},
  };
  const std::vector<std::string> before = ListDir(dir_.path());
  for (const auto& c : cases) {
    const ToolRun r = Shell(dir_, std::string("rm -f x.ape && ") + kTool + " " + c.command);
    EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.summary, 0), 0u) << c.command << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.command;
    EXPECT_TRUE(ReadFileBytes(dir_.Path("x.ape")) == file) << c.command;
    std::vector<std::string> now = ListDir(dir_.path());
    now.erase(std::remove(now.begin(), now.end(), "x.ape"), now.end());
    EXPECT_EQ(now, before) << c.command;
  }
  const ToolRun r = Shell(dir_, kTool + " encode -q a.wav -o - | " + kTool + " decode -q - -o - | cmp - a.wav");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A collection in one command: -r walks a folder tree for the files the
// command takes and mirrors the tree under --output-dir; --skip-existing
// leaves the outputs a run before made, so running it again does only what
// is new, and says how many it skipped.
TEST_F(Batch, TreesAreMirroredAndSkipExistingDoesWhatIsNew) {
  ASSERT_EQ(Shell(dir_, "mkdir -p top/a/b top/c top/d && cp a.wav top/x.wav && cp b.wav top/a/y.wav && "
                        "cp a.wav top/a/b/z.WAV && echo notes > top/c/notes.txt && ln -s .. top/c/up").status,
            0);
  ToolRun r = Shell(dir_, kTool + " encode -r top --output-dir out");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("apetool encode: warning: top/c/up: a link to a folder, not followed\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("apetool encode: top/a/b/z.WAV -> out/a/b/z.ape: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\napetool encode: 3 files: 3 encoded\n"), std::string::npos) << r.err;
  r = Shell(dir_, "cd out && find . -type f | sort");
  EXPECT_EQ(r.out, "./a/b/z.ape\n./a/y.ape\n./x.ape\n");
  const std::vector<uint8_t> first = ReadFileBytes(dir_.Path("out/a/y.ape"));

  // Again: nothing to do. Then one file more: only it is encoded.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) WriteFileBytes(dir_.Path("top/d/new.wav"), Wav(5000, 7));
    const char* count = round == 0 ? "3 files: 0 encoded, 3 skipped (the output exists)\n"
                                   : "4 files: 1 encoded, 3 skipped (the output exists)\n";
    r = Shell(dir_, kTool + " encode -r --skip-existing top --output-dir out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(r.err.rfind("apetool encode: ")), std::string("apetool encode: ") + count) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir_.Path("out/a/y.ape")) == first);
  }
  EXPECT_TRUE(FileExists(dir_.Path("out/d/new.ape")));

  // Back to WAV: the same tree of the same files; verify walks it too.
  r = Shell(dir_, kTool + " decode -q -r out --output-dir back");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFileBytes(dir_.Path("back/x.wav")) == a_);
  EXPECT_TRUE(ReadFileBytes(dir_.Path("back/a/y.wav")) == b_);
  EXPECT_TRUE(ReadFileBytes(dir_.Path("back/a/b/z.wav")) == a_);
  EXPECT_TRUE(ReadFileBytes(dir_.Path("back/d/new.wav")) == Wav(5000, 7));
  r = Shell(dir_, kTool + " verify -r out");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), 4u) << r.out;
  EXPECT_NE(r.out.find("out/a/b/z.ape: 1 frame checked, 0 failed\n"), std::string::npos) << r.out;

  // Without --output-dir each output lands beside its input.
  r = Shell(dir_, kTool + " encode -q -r top/a");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(FileExists(dir_.Path("top/a/y.ape")));
  EXPECT_TRUE(FileExists(dir_.Path("top/a/b/z.ape")));

  const struct {
    const char* args;
    const char* err;
  } refusals[] = {
      {"encode top", "apetool encode: top: cannot open: it is a folder (-r takes the files in it)\n"},
      {"verify out", "apetool verify: out: cannot open: it is a folder (-r takes the files in it)\n"},
      {"encode -r top/c", "apetool encode: warning: top/c/up: a link to a folder, not followed\n"
                          "apetool encode: warning: top/c: no files ending in .wav, .flac, .aiff, .aif, .aifc, "
                          ".w64, .rf64, .bw64, .caf, .wv in it\napetool encode: 0 files: 0 encoded\n"},
      {"encode -r -f --skip-existing top",
       "apetool encode: -f and --skip-existing cannot go together (see apetool encode --help)\n"},
  };
  for (const auto& c : refusals) {
    r = Shell(dir_, kTool + " " + c.args);
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

// The progress line is drawn on standard error when it is a terminal (here
// a pseudo-terminal of script(1)): files done and the audio gone through,
// redrawn in place; never in a pipe or a file, nor with -q.
TEST_F(Batch, ProgressOnATerminalOnly) {
  if (Shell(dir_, "command -v script").status != 0) GTEST_SKIP() << "script(1) is not installed";
  auto onTerminal = [this](const std::string& args) {
    // script keeps its own record of the session in the scratch folder.
    return Shell(dir_, "script -qec " + ShellQuote(kTool + " " + args) + " session.log");
  };
  const struct {
    const char* args;
    const char* first;  // the line drawn as the first file starts
    const char* last;   // and as the last one ends (0.68 s and 0.45 s of audio)
  } cases[] = {
      {"encode -f a.wav b.wav", "\rencoding: 0/2 files, 0:00 of audio", "\rencoding: 2/2 files, 0:01 of audio"},
      {"decode -f -j 1 a.ape b.ape", "\rdecoding: 0/2 files, 0:00 of audio", "\rdecoding: 2/2 files, 0:01 of audio"},
      {"verify a.ape", "\rverifying: 0/1 file, 0:00 of audio", "\rverifying: 1/1 file, 0:00 of audio"},
  };
  ASSERT_EQ(Shell(dir_, kTool + " encode -q a.wav b.wav").status, 0);
  for (const auto& c : cases) {
    ToolRun r = onTerminal(c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.first), std::string::npos) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.last), std::string::npos) << c.args << ": " << r.out;
    r = onTerminal(std::string(c.args) + " -q");
    EXPECT_EQ(r.out.find("ing: "), std::string::npos) << c.args << " -q: " << r.out;
    r = Shell(dir_, kTool + " " + c.args);
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << c.args << ": " << r.err;
  }
}

// An input of the wrong kind is named as such before its output is judged:
// decoding a WAV file is not "the same file as the input", a WAV file given
// as a sheet is not "larger than 1 MiB". One line, status 1, nothing written.
TEST_F(Batch, TheWrongKindOfInputIsNamedFirst) {
  WriteFileBytes(dir_.Path("big.wav"), Wav(300000));  // 1.2 MB: more than a sheet may hold
  ASSERT_EQ(Shell(dir_, kTool + " encode -q a.wav").status, 0);
  const std::vector<uint8_t> ape = ReadFileBytes(dir_.Path("a.ape"));
  const struct {
    const char* args;
    const char* err;
  } cases[] = {
      {"decode big.wav", "apetool decode: big.wav: not an APE file (it is a WAV file)\n"},
      {"decode -f a.wav -o a.wav", "apetool decode: a.wav: not an APE file (it is a WAV file)\n"},
      {"decode 'big.wav|2'", "apetool decode: big.wav: not a CUE sheet (it is a WAV file)\n"},
      {"decode --format flac big.wav", "apetool decode: big.wav: not an APE file (it is a WAV file)\n"},
      {"encode a.ape", "apetool encode: a.ape: already an APE file\n"},
      {"cue big.wav", "apetool cue: big.wav: not a CUE sheet (it is a WAV file)\n"},
      {"split big.wav", "apetool split: big.wav: not a CUE sheet (it is a WAV file)\n"},
      {"mux a.ape", "apetool mux: a.ape: not a WAV file (it is an APE file)\n"},
  };
  for (const auto& c : cases) {
    const ToolRun r = Shell(dir_, kTool + " " + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_TRUE(ReadFileBytes(dir_.Path("a.ape")) == ape);
  EXPECT_TRUE(ReadFileBytes(dir_.Path("a.wav")) == a_);
  for (const char* name : {"big.ape", "big.flac", "big-02.wav", "01 - .ape"}) EXPECT_FALSE(FileExists(dir_.Path(name))) << name;
}

// Every command's help: a usage line, what it does, its options, an example.
TEST(Help, EveryCommandHasUsageOptionsAndAnExample) {
  TempDir dir;
  const ToolRun list = Shell(dir, kTool + " --help");
  ASSERT_EQ(list.status, 0);
  std::vector<std::string> commands;
  // Takes the command names from the help text itself, so a new command is tested without a change
  // here. Each step finds the next line indented by two spaces and reads up to the following
  // space. The scan runs to the end of the text, so an indented line after the list would count as
  // a command too.
  for (size_t at = list.out.find("commands:\n"); at != std::string::npos;) {
    at = list.out.find("\n  ", at);
    if (at == std::string::npos) break;
    at += 3;
    commands.push_back(list.out.substr(at, list.out.find(' ', at) - at));
  }
  // Guards the loop below: if the layout of the list changed and nothing was parsed, that loop
  // would pass without checking anything.
  for (const char* expected : {"decode", "encode", "info", "mux", "play", "verify"}) {
    EXPECT_NE(std::find(commands.begin(), commands.end(), expected), commands.end()) << expected;
  }
  for (const std::string& command : commands) {
    const ToolRun r = Shell(dir, kTool + " " + command + " --help");
    EXPECT_EQ(r.status, 0) << command;
    // rfind with position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind("usage: apetool " + command, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\noptions:\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-h,--help"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nexample:\n  apetool " + command), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << command;
  }
  const ToolRun version = Shell(dir, kTool + " --version");
  EXPECT_EQ(version.status, 0);
  // Accepts any minor version, so the test needs a change only when the major version moves on.
  EXPECT_EQ(version.out.rfind("apetool 1.", 0), 0u) << version.out;
}

}  // namespace
}  // namespace ape::test
