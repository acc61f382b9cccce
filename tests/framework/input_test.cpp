// The input side: probing order and the probe data, the ".cue" rule, the
// private record, header failures, packets and seeking.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/format.h"
#include "temp_dir.h"

namespace {

// Probes that answer only for data starting with "PRB", so that formats
// other tests register never compete.
bool Ours(const AVProbeData* p) { return p->buf_size >= 3 && std::memcmp(p->buf, "PRB", 3) == 0; }
// Probes can only return a score, so what ProbeFifty was shown is passed to the tests through
// these globals.
int g_lastProbeSize = -1;
bool g_zeroAfterProbe = false;
// Records the probe data before judging it, so the globals are also set for data that scores 0.
// Reading buf[buf_size] relies on the framework placing a zero byte behind the data.
int ProbeFifty(AVProbeData* p) {
  g_lastProbeSize = p->buf_size;
  g_zeroAfterProbe = p->buf[p->buf_size] == 0;
  return Ours(p) ? 50 : 0;
}
// Gives the same score as ProbeFifty, so only the order of registration can decide between the
// two.
int ProbeFiftyToo(AVProbeData* p) { return Ours(p) ? 50 : 0; }
// Outbids the others only above 1000 bytes: at 1000 it scores 0 and at 1001 it scores 100.
int ProbeLong(AVProbeData* p) { return Ours(p) && p->buf_size > 1000 ? 100 : 0; }
// For formats that must be reached by the file name rule or by being passed in, not by their data.
int ProbeNever(AVProbeData*) { return 0; }

// A format that checks its private record and the stream position.
struct Record {
  uint8_t bytes[4096];
};
int g_headerCalls = 0;
int g_closeCalls = 0;
bool g_recordWasZero = false;
int64_t g_positionAtHeader = -1;

// Checks the private record, then fills it with 0xAB so that a record reused without clearing
// shows up at the next open. It touches all of Record, so a format using it must declare at least
// that private size.
int HeaderOk(AVFormatContext* c, AVFormatParameters*) {
  ++g_headerCalls;
  auto* r = static_cast<Record*>(c->priv_data);
  g_recordWasZero = true;
  for (uint8_t b : r->bytes) g_recordWasZero = g_recordWasZero && b == 0;
  std::memset(r->bytes, 0xAB, sizeof(r->bytes));
  g_positionAtHeader = bio_tell(&c->pb);
  AVStream* st = av_new_stream(c, 1);
  return st != nullptr ? 0 : -12;
}
int HeaderFails(AVFormatContext* c, AVFormatParameters*) {
  ++g_headerCalls;
  av_new_stream(c, 1);  // made before failing: the framework releases it
  return -5;
}
// Counts calls, so the tests can tell that inputs whose header succeeded are closed once and
// failed ones not at all.
int Close(AVFormatContext*) {
  ++g_closeCalls;
  return 0;
}

int g_destructs = 0;
// Counts, then hands over to the normal destructor so that the payload is still freed.
void CountingDestruct(AVPacket* p) {
  ++g_destructs;
  packet_destruct_payload(p);
}
// Delivers one packet, then "ends" with a payload still attached.
int g_reads = 0;
// The payload is allocated on both paths. The allocation installs its own destructor, so the
// counting one has to be set after it. The first call returns 16 and later ones -1, with the
// payload attached either way.
int ReadTwice(AVFormatContext*, AVPacket* p) {
  if (packet_alloc_payload(p, 16) < 0) return -5;
  p->destruct = CountingDestruct;
  return g_reads++ == 0 ? 16 : -1;
}

AVInputFormat MakeFormat(const char* name, int (*probe)(AVProbeData*),
                         int (*header)(AVFormatContext*, AVFormatParameters*), int size) {
  // Value-initialised, so functions not set below stay null; such a format can neither deliver
  // packets nor seek.
  AVInputFormat f{};
  f.name = name;
  f.priv_data_size = size;
  f.read_probe = probe;
  f.read_header = header;
  f.read_close = Close;
  return f;
}

AVInputFormat g_first = MakeFormat("probe-first", ProbeFifty, HeaderOk, sizeof(Record));
AVInputFormat g_tie = MakeFormat("probe-tie", ProbeFiftyToo, HeaderOk, sizeof(Record));
AVInputFormat g_long = MakeFormat("probe-long", ProbeLong, HeaderOk, sizeof(Record));
AVInputFormat g_cue = MakeFormat("CUE", ProbeNever, HeaderOk, sizeof(Record));
// The 8-byte private size is enough because HeaderFails never touches the record.
AVInputFormat g_failing = MakeFormat("fails", ProbeNever, HeaderFails, 8);
AVInputFormat g_packets = MakeFormat("packets", ProbeNever, HeaderOk, sizeof(Record));

class InputTest : public ::testing::Test {
 protected:
  // Runs once for the suite, since registration is global and lasts beyond a single test. The
  // order matters: g_first must come before g_tie for the tie test to hold.
  static void SetUpTestSuite() {
    register_input_format(&g_first);
    register_input_format(&g_tie);
    register_input_format(&g_long);
    register_input_format(&g_cue);
    register_input_format(&g_failing);
    g_packets.read_packet = ReadTwice;
    register_input_format(&g_packets);
  }
  // The counters are global, so each test starts them from zero to be independent of the others.
  void SetUp() override { g_headerCalls = g_closeCalls = g_destructs = g_reads = 0; }

  std::string Data(const std::string& name, size_t size) {
    std::vector<uint8_t> bytes = Pattern(size);
    // Marks the data so that Ours accepts it; the minimum keeps the copy inside files shorter than
    // 3 bytes.
    std::memcpy(bytes.data(), "PRB", std::min<size_t>(3, size));
    return dir_.Write(name, bytes);
  }

  TempDir dir_;
};

TEST_F(InputTest, HighestScoreWinsAndTheFirstRegisteredWinsATie) {
  struct Case {
    size_t size;
    const char* format;
  };
  // At 200 and 1000 bytes two formats tie at 50 and the earlier one wins; from 1001 on ProbeLong
  // wins with 100.
  const Case cases[] = {{200, "probe-first"}, {1000, "probe-first"}, {1001, "probe-long"},
                        {100000, "probe-long"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    AVFormatContext* ctx = format_context_alloc();
    ASSERT_EQ(input_open_stream(ctx, Data("in.bin", c.size).c_str()), 0);
    ASSERT_EQ(input_choose_format(ctx), 0);
    EXPECT_STREQ(ctx->iformat->name, c.format);
    // The probe saw at most the probe buffer, followed by a zero byte, and
    // the stream is back at its start.
    EXPECT_EQ(g_lastProbeSize, int(std::min<size_t>(c.size, PROBE_BUFFER_SIZE)));
    EXPECT_TRUE(g_zeroAfterProbe);
    EXPECT_EQ(bio_tell(&ctx->pb), 0);
    input_close(ctx);
  }
}

TEST_F(InputTest, NothingRecognisedIsAnError) {
  // Starts from a non-null value that is never dereferenced, so the check below proves that a
  // failed open sets the pointer to null.
  AVFormatContext* out = reinterpret_cast<AVFormatContext*>(1);
  EXPECT_EQ(input_open(&out, dir_.Write("plain.txt", Pattern(3000)).c_str(), nullptr, nullptr),
            FW_ERROR_NO_FORMAT);
  EXPECT_EQ(out, nullptr);
  std::string empty = dir_.Write("empty.bin", {});
  EXPECT_EQ(input_open(&out, empty.c_str(), nullptr, nullptr), FW_ERROR_NO_FORMAT);
}

TEST_F(InputTest, AddressesThatCannotBeOpenedAreRefused) {
  struct Case {
    const char* what;
    std::string address;
    int result;
  };
  const Case cases[] = {
      {"missing file", dir_.File("missing.bin"), FW_ERROR_NOENT},
      {"directory", dir_.File(""), FW_ERROR_NOENT},
      {"no name before the bar", "|3", FW_ERROR_NOENT},
      {"longer than the context's name", std::string(1024, 'a'), FW_ERROR_INVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AVFormatContext* out = nullptr;
    EXPECT_EQ(input_open(&out, c.address.c_str(), nullptr, nullptr), c.result);
    EXPECT_EQ(out, nullptr);
  }
}

TEST_F(InputTest, CueSheetNamesGoToTheCueFormatWithoutProbing) {
  // The mixed case in the extension must not matter.
  std::string sheet = dir_.Write("Album.CuE", {'x'});  // far too short for any probe
  // The part from the bar on has to be left out when the extension is checked, yet the context
  // keeps the full address as its file name.
  const std::string cases[] = {sheet, sheet + "|2"};
  for (const auto& address : cases) {
    SCOPED_TRACE(address);
    AVFormatContext* ctx = nullptr;
    ASSERT_EQ(input_open(&ctx, address.c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ(ctx->iformat->name, "CUE");
    EXPECT_STREQ(ctx->filename, address.c_str());
    input_close(ctx);
  }
  // ".cue" must end the name, not just appear in it.
  AVFormatContext* ctx = nullptr;
  EXPECT_EQ(input_open(&ctx, dir_.Write("a.cue.bin", {'x'}).c_str(), nullptr, nullptr),
            FW_ERROR_NO_FORMAT);
}

TEST_F(InputTest, PrivateRecordIsZeroFilledForEveryInputAndClosedOnce) {
  std::string file = Data("in.bin", 5000);
  // Each round leaves its record full of 0xAB, so later rounds would notice freed memory handed
  // out again without clearing.
  for (int round = 0; round < 3; ++round) {
    AVFormatContext* ctx = nullptr;
    ASSERT_EQ(input_open(&ctx, file.c_str(), nullptr, nullptr), 0);
    EXPECT_TRUE(g_recordWasZero) << "round " << round;
    EXPECT_EQ(g_positionAtHeader, 0);
    ASSERT_EQ(ctx->nb_streams, 1u);
    input_close(ctx);
  }
  EXPECT_EQ(g_headerCalls, 3);
  EXPECT_EQ(g_closeCalls, 3);
}

TEST_F(InputTest, FailedHeaderReleasesEverythingAndIsNotClosed) {
  AVFormatContext* out = nullptr;
  // Passing the format skips the choice by probing: this file starts with "PRB" and would
  // otherwise go to probe-first.
  EXPECT_EQ(input_open(&out, Data("in.bin", 100).c_str(), &g_failing, nullptr), -5);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(g_headerCalls, 1);
  EXPECT_EQ(g_closeCalls, 0);

  // Step by step: the context survives without streams or private record.
  AVFormatContext* ctx = format_context_alloc();
  ASSERT_EQ(input_open_stream(ctx, Data("in2.bin", 100).c_str()), 0);
  // Takes the place of input_choose_format, so that the header step can fail while the test still
  // holds the context.
  ctx->iformat = &g_failing;
  EXPECT_EQ(input_read_header(ctx, nullptr), -5);
  EXPECT_EQ(ctx->nb_streams, 0u);
  EXPECT_EQ(ctx->priv_data, nullptr);
  AVPacket packet;
  EXPECT_LT(input_read_packet(ctx, &packet), 0);  // no header, no packets
  EXPECT_LT(input_seek(ctx, -1, 0, 0), 0);
  // The context is still the test's to release, but read_close must not run, because the header
  // never succeeded.
  input_close(ctx);
  EXPECT_EQ(g_closeCalls, 0);
}

TEST_F(InputTest, PayloadOfAFailedReadIsReleased) {
  AVFormatContext* ctx = nullptr;
  ASSERT_EQ(input_open(&ctx, Data("in.bin", 100).c_str(), &g_packets, nullptr), 0);
  AVPacket packet;
  ASSERT_EQ(input_read_packet(ctx, &packet), 16);
  EXPECT_EQ(packet.size, 16);
  EXPECT_EQ(packet.data[16], 0);  // padding
  // The caller releases the payload of a successful read, which makes the first destructor call.
  packet_release(&packet);
  EXPECT_EQ(g_destructs, 1);
  // The format's -1 is passed on, and the framework releases the payload left attached: the count
  // reaches 2 without a release by the caller.
  EXPECT_EQ(input_read_packet(ctx, &packet), -1);
  EXPECT_EQ(g_destructs, 2);
  EXPECT_EQ(packet.data, nullptr);
  EXPECT_EQ(input_seek(ctx, -1, 0, 0), -1);  // the format cannot seek
  input_close(ctx);
}

}  // namespace
