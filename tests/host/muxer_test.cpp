// The "ape" output format with a test encoder library that fails on demand
// (this test runs with the library's folder first on the library search
// path), and through the player's WAV writing with other libraries or none.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/log.h"

#include "codec_test_support.h"
#include "host_test_support.h"

namespace {

using host_test::Quote;
using host_test::Shape;

// A file that does not exist gives no lines, so a library that was never called compares equal to
// an empty log.
std::vector<std::string> Lines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool EncoderLibraryLoaded() {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, and never loads it.
  // A handle obtained this way counts as a reference, so it is closed again; otherwise the
  // question itself would keep the library loaded.
  void* library = dlopen("libMACDll.so", RTLD_LAZY | RTLD_NOLOAD);
  if (library != nullptr) dlclose(library);
  return library != nullptr;
}

// The line the test encoder logs for a start call with 16-bit PCM. Only channels, rate and block
// size vary; the byte rate follows from them, as in 4 * 44100 = 176400. The rest is fixed: no
// extra format bytes, no size limit given (-1), level 3000 and no header data.
std::string StartLine(int channels, int rate, int align) {
  return "start tag=1 channels=" + std::to_string(channels) + " rate=" + std::to_string(rate) +
         " avg=" + std::to_string(align * rate) + " align=" + std::to_string(align) +
         " bits=16 cb=0 max=-1 level=3000 header=null headerBytes=-1";
}

// What the formats log while a test drives them, one line each.
std::vector<std::string> g_logged;
// Puts the level before the text, so that one comparison checks both. Text beyond 1023 characters
// is cut off.
void Collect(void*, int level, const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  g_logged.push_back(std::to_string(level) + " " + line);
}

// What one run of Mux produced. When the header is refused, `packets` stays empty and `trailer`
// stays 0, because neither step is tried. `messages` comes from the framework's log, `log` from
// the encoder library's own call log.
struct MuxResult {
  int header = 0;
  std::vector<int> packets;
  int trailer = 0;
  std::string stdoutText;
  std::vector<std::string> messages;  // logged, with their level
  std::vector<std::string> log;
  std::vector<uint8_t> written;
};

// Runs the muxer inside the test process, where the encoder library reads its environment
// variables again at each call. That is why a run can choose its failure point with setenv just
// before it starts.
class ApeMuxer : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::Plugin();
    log_ = dir_.Path("calls.log");
    setenv("FAKE_MACDLL_LOG", log_.c_str(), 1);
  }
  // The environment belongs to the whole process, so settings left here would reach later tests.
  void TearDown() override {
    unsetenv("FAKE_MACDLL_LOG");
    unsetenv("FAKE_MACDLL_FAIL");
  }

  // Drives the output format as the framework does: header, the packets,
  // and the trailer when the header succeeded.
  MuxResult Mux(const char* fail, const Shape& shape, const std::vector<std::vector<uint8_t>>& packets) {
    if (fail != nullptr) {
      setenv("FAKE_MACDLL_FAIL", fail, 1);
    } else {
      unsetenv("FAKE_MACDLL_FAIL");
    }
    // The encoder library appends to its log, so the file is removed to keep each run's calls
    // apart.
    std::filesystem::remove(log_);
    MuxResult result;
    std::string output = dir_.Path("out.ape");
    AVFormatContext* context = nullptr;
    EXPECT_EQ(output_open(&context, "ape", output.c_str()), 0);
    AVStream* stream = av_new_stream(context, 0);
    stream->codec->codec_type = CODEC_TYPE_AUDIO;
    stream->codec->codec_id = host_test::kApeCodecId;
    stream->codec->channels = shape.channels;
    stream->codec->sample_rate = shape.sampleRate;
    stream->codec->bits_per_sample = shape.bits;
    ::testing::internal::CaptureStdout();
    // Shared by all runs in the process, so it is emptied before the callback is set.
    g_logged.clear();
    av_log_set_callback(Collect);
    result.header = output_write_header(context);
    if (result.header == 0) {
      for (const auto& bytes : packets) {
        AVPacket packet;
        packet_init(&packet);
        // The packet only borrows the test's bytes, and the cast is needed because its data
        // pointer is not const. The packet is not released here; the vector stays the owner.
        packet.data = const_cast<uint8_t*>(bytes.data());
        packet.size = int(bytes.size());
        // A failed packet does not end the loop, so a refusal is recorded for each packet, and the
        // trailer is still written afterwards.
        result.packets.push_back(output_write_packet(context, &packet));
      }
      result.trailer = output_write_trailer(context);
    }
    // Collecting ends before the output is closed, so `messages` covers header, packets and
    // trailer only.
    av_log_set_callback(nullptr);
    result.messages = g_logged;
    result.stdoutText = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(output_close(context), 0);
    EXPECT_FALSE(EncoderLibraryLoaded()) << "the library is released";
    // Read after closing, so that encoder calls made while closing would show up too.
    result.log = Lines(log_);
    // Left empty when the run produced no file.
    if (std::filesystem::exists(output)) result.written = ape::test::ReadFileBytes(output);
    return result;
  }

  ape::test::TempDir dir_;
  std::string log_;
};

TEST_F(ApeMuxer, EveryRowOfTheFailureTable) {
  // The sizes return in the expected logs as "add 4096" and "add 1000".
  const std::vector<std::vector<uint8_t>> packets = {std::vector<uint8_t>(4096, 1),
                                                     std::vector<uint8_t>(1000, 2)};
  const std::string start = StartLine(2, 44100, 4);
  // Failures are logged as errors (level 16) with the encoder's code in
  // words where it has them; nothing goes to standard output.
  struct Case {
    const char* fail;
    int header;
    std::vector<int> packets;
    int trailer;
    std::vector<std::string> messages;
    std::vector<std::string> log;
  };
  // Each row ends its call log where the failure stops the work. If create fails there is no
  // encoder, so no destroy follows; from start on, destroy must be called. With "add" both packets
  // are still offered and each gives -5 and a message, while the trailer gives -5 without a third
  // message and without a finish call.
  const Case cases[] = {
      {nullptr, 0, {0, 0}, 0, {},
       {"compat 3990 1 null", "create", start, "add 4096", "add 1000", "finish null 0 0", "destroy"}},
      {"compat", -1, {}, 0, {"16 the encoder library MACDll.dll does not write version 3990 files"},
       {"compat 3990 1 null"}},
      {"create", -1, {}, 0, {"16 Error creating encoder (error code: 1234)"}, {"compat 3990 1 null", "create"}},
      {"start", -1, {}, 0, {"16 Error starting encoder (error code: 1000)"},
       {"compat 3990 1 null", "create", start, "destroy"}},
      // Refused data fails each packet, and the output is not finished.
      {"add", 0, {-5, -5}, -5,
       {"16 Encoding error (error code: 1001): writing the output file failed",
        "16 Encoding error (error code: 1001): writing the output file failed"},
       {"compat 3990 1 null", "create", start, "add 4096", "add 1000", "destroy"}},
      {"finish", 0, {0, 0}, -5, {"16 Error finishing encoder (error code: 1002)"},
       {"compat 3990 1 null", "create", start, "add 4096", "add 1000", "finish null 0 0", "destroy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail != nullptr ? c.fail : "no failure");
    // All rows use 16-bit stereo at 44100 Hz, matching `start` above.
    MuxResult r = Mux(c.fail, Shape{16, 2, 44100}, packets);
    EXPECT_EQ(r.header, c.header);
    EXPECT_EQ(r.packets, c.packets);
    EXPECT_EQ(r.trailer, c.trailer);
    EXPECT_EQ(r.stdoutText, "");
    EXPECT_EQ(r.messages, c.messages);
    EXPECT_EQ(r.log, c.log);
  }
}

TEST_F(ApeMuxer, HandsTheEncoderTheStreamFormatAndThePacketsUnchanged) {
  struct Case {
    Shape shape;
    std::string start;
  };
  // The block size is two bytes per channel, so six channels give 12. The last row leaves the
  // width at 0 and must still be announced to the encoder as 16 bits.
  const Case cases[] = {
      {Shape{16, 2, 44100}, StartLine(2, 44100, 4)},  // 176,400 bytes per second
      {Shape{16, 1, 22050}, StartLine(1, 22050, 2)},  // 44,100
      {Shape{0, 6, 48000}, StartLine(6, 48000, 12)},  // no width said: 16 bits
  };
  std::vector<uint8_t> bytes(3000);
  // Because 13 is odd, the pattern passes through all 256 byte values before it repeats, so a lost
  // or doubled byte shifts what follows and is noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13);
  for (const auto& c : cases) {
    MuxResult r = Mux(nullptr, c.shape, {bytes, bytes});
    EXPECT_EQ(r.header, 0);
    // Guards the index below: the start call is the third line, after "compat" and "create".
    ASSERT_GE(r.log.size(), 3u);
    EXPECT_EQ(r.log[2], c.start);
    // The test encoder writes just the data it is given, with no header of its own, so the file
    // must be the two packets end to end.
    std::vector<uint8_t> twice = bytes;
    twice.insert(twice.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(r.written == twice);
  }
}

TEST_F(ApeMuxer, StreamsItCannotDescribeToTheEncoderAreRefused) {
  // Each shape breaks one condition: too wide, too narrow, no channels, no sample rate. No packets
  // are needed, since the header is already refused.
  for (const Shape& shape : {Shape{24, 2, 44100}, Shape{8, 1, 8000}, Shape{16, 0, 44100},
                             Shape{16, 2, 0}}) {
    MuxResult r = Mux(nullptr, shape, {});
    EXPECT_EQ(r.header, -1) << shape.bits << " " << shape.channels << " " << shape.sampleRate;
    EXPECT_EQ(r.stdoutText, "");
    ASSERT_EQ(r.messages.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks the level and the opening
    // words and leaves the rest of the message open.
    EXPECT_EQ(r.messages[0].rfind("16 the APE output takes 16-bit PCM", 0), 0u) << r.messages[0];
  }
}

// The player's "save as" through a separate program, so that each case has
// its own library search path.
class MuxProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    pcm_ = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 2500);
    input_ = dir_.Path("in.wav");
    ape::test::WriteFileBytes(input_, host_test::WavFile(Shape{16, 2, 44100}, pcm_));
    output_ = dir_.Path("out.ape");
    log_ = dir_.Path("calls.log");
  }

  // The variables are set through env for the child alone. The dynamic loader takes
  // LD_LIBRARY_PATH from the environment a program starts with, so changing it needs a new
  // process. `fail` goes in unquoted and must stay a plain word.
  host_test::RunResult RunHelper(const std::string& libraryDir, const char* fail,
                                 const std::string& plugin = host_test::BinaryPath("libapeplugin.so")) {
    std::string command = "env LD_LIBRARY_PATH=" + Quote(libraryDir) +
                          " FAKE_MACDLL_LOG=" + Quote(log_) +
                          (fail != nullptr ? std::string(" FAKE_MACDLL_FAIL=") + fail : "") + " " +
                          Quote(host_test::BinaryPath("mux_helper")) + " " + Quote(plugin) + " " +
                          Quote(input_) + " " + Quote(output_);
    return host_test::RunCommand(command);
  }

  // Each variant of the test library has its own folder, so choosing a variant means choosing a
  // search path.
  static std::string FakeDir(const char* variant) {
    return std::string(FAKE_MACDLL_DIR) + "/fake_" + variant;
  }

  ape::test::TempDir dir_;
  std::vector<uint8_t> pcm_;
  std::string input_, output_, log_;
};

// The 2500 blocks from SetUp split into 1024 + 1024 + 452. At 4 bytes a block that gives packets
// of 4096, 4096 and 1808 bytes.
TEST_F(MuxProgram, WritesFramesOf1024BlocksAndALastShorterOne) {
  auto r = RunHelper(FakeDir("full"), nullptr);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Lines(log_), (std::vector<std::string>{"compat 3990 1 null", "create",
                                                   StartLine(2, 44100, 4), "add 4096", "add 4096",
                                                   "add 1808", "finish null 0 0", "destroy"}));
  // The output equals the PCM alone: the WAV header of the input must not reach the encoder as
  // data.
  EXPECT_TRUE(ape::test::ReadFileBytes(output_) == pcm_);
  // The three are the input, the output and the call log.
  EXPECT_EQ(ape::test::ListDir(dir_.path()).size(), 3u);  // no temporary file left
}

TEST_F(MuxProgram, FailuresLeaveNoOutputAndAnExistingFileUntouched) {
  // The library copy of the plug-in has no encoder library beside it.
  std::string isolated = dir_.Path("isolated");
  std::filesystem::create_directories(isolated);
  // The same folder is also given as the search path, so the encoder library is found neither
  // there nor beside the plug-in.
  std::filesystem::copy_file(host_test::BinaryPath("libapeplugin.so"),
                             isolated + "/libapeplugin.so");
  struct Case {
    const char* what;
    std::string libraryDir;
    const char* fail;
    std::string plugin;
    std::string out;
    std::string err;
  };
  const std::string plugin = host_test::BinaryPath("libapeplugin.so");
  // One line on standard error: the output, the step, and why.
  const std::string start = output_ + ": cannot start writing: ";
  // Both streams are compared as whole texts, final newline included, so a second message or a
  // changed word fails the row. The prefix tells the step: refusals up to the encoder's start say
  // "cannot start writing", while refused data and a failed finish have their own wording.
  const Case cases[] = {
      {"no library", isolated, nullptr, isolated + "/libapeplugin.so", "",
       start + "cannot load the encoder library MACDll.dll: libMACDll.so: cannot open shared object file: "
               "No such file or directory\n"},
      {"no compatibility entry point", FakeDir("nocompat"), nullptr, plugin, "",
       start + "the encoder library MACDll.dll has no GetInterfaceCompatibility\n"},
      {"no finish entry point", FakeDir("nofinish"), nullptr, plugin, "",
       start + "the encoder library MACDll.dll has no c_APECompress_Finish\n"},
      {"refuses the version", FakeDir("full"), "compat", plugin, "",
       start + "the encoder library MACDll.dll does not write version 3990 files\n"},
      {"create fails", FakeDir("full"), "create", plugin, "", start + "Error creating encoder (error code: 1234)\n"},
      {"start fails", FakeDir("full"), "start", plugin, "", start + "Error starting encoder (error code: 1000)\n"},
      {"data refused", FakeDir("full"), "add", plugin, "",
       output_ + ": writing failed: Encoding error (error code: 1001): writing the output file failed\n"},
      {"finish fails", FakeDir("full"), "finish", plugin, "",
       output_ + ": cannot finish writing: Error finishing encoder (error code: 1002)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each row, so that a row which damaged the file cannot affect the next one.
    ape::test::WriteFileBytes(output_, {'o', 'l', 'd'});
    auto r = RunHelper(c.libraryDir, c.fail, c.plugin);
    // mux_helper returns 1 for a failed load or write; 2 would mean it was called with the wrong
    // arguments.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(ape::test::ReadFileBytes(output_) == (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The test encoder writes to a name ending in ".fake-part" and removes it in destroy if finish
    // did not complete. A name with "part" left here means that an unfinished output was not
    // cleaned up.
    for (const auto& name : ape::test::ListDir(dir_.path())) {
      EXPECT_EQ(name.find("part"), std::string::npos) << name;
    }
  }
}

TEST_F(MuxProgram, AnOutputThatCannotBeCreatedIsNamedWithTheSystemsReason) {
  // None of these folders is created, so the system's own reason for the failure is known in
  // advance.
  const std::string missing = dir_.Path("no/such/folder/out.ape");
  const std::string command = Quote(host_test::BinaryPath("mux_helper")) + " " +
                              Quote(host_test::BinaryPath("libapeplugin.so")) + " " + Quote(input_) + " " +
                              Quote(missing);
  auto r = host_test::RunCommand("env LD_LIBRARY_PATH=" + Quote(host_test::BinaryPath("")) + " " + command);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Refused before the input is read.
  EXPECT_EQ(r.err, missing + ": cannot create: No such file or directory\n");
}

TEST_F(MuxProgram, OnlySixteenBitInputIsTaken) {
  // Replaces the 16-bit input from SetUp with one of another width whose header and samples agree,
  // so the width is the only ground for refusal.
  for (int bits : {8, 24}) {
    std::vector<uint8_t> pcm = ape::test::MakePcm(ape::test::Signal::Music, bits, 2, 100);
    ape::test::WriteFileBytes(input_, host_test::WavFile(Shape{bits, 2, 44100}, pcm));
    auto r = RunHelper(FakeDir("full"), nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::to_string(bits) + "-bit samples"), std::string::npos) << r.err;
    // No earlier file was put here, so the refusal must not leave even an empty output.
    EXPECT_FALSE(std::filesystem::exists(output_));
  }
}

}  // namespace
