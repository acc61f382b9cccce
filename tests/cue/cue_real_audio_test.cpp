// Tracks of real recordings (Sonic Pi's FLAC samples, decoded and joined,
// then encoded by our encoder) as rippers' sheets describe them: apetool
// decode and apetool play give exactly the PCM of each track's blocks, for a
// sheet over one file, a sheet with a file per track, and the same sheet
// embedded in the APE file's tag; seeking lands inside the track; standard
// output carries nothing but what was asked for.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ape/container/ape_tag_editor.h"
#include "codec_test_support.h"
#include "cue/cue_track.h"
#include "framework/format.h"
#include "framework/log.h"
#include "host/cue_demuxer.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kBlockAlign = 4;  // 16-bit stereo

struct ToolRun {
  int status = -1;
  std::string out, err;
};

ToolRun RunShell(const std::string& command, const std::string& scratch) {
  ToolRun run;
  const std::string errFile = scratch + "/stderr.txt";
  FILE* pipe = popen((command + " 2>'" + errFile + "'").c_str(), "r");
  if (pipe == nullptr) return run;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.out.append(chunk, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes err = ape::test::ReadFileBytes(errFile);
  run.err.assign(err.begin(), err.end());
  return run;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Apetool(const std::string& arguments) { return Quote(std::string(APE_BINARY_DIR) + "/bin/apetool") + " " + arguments; }

// The blocks of a sheet position (44,100 per second, 588 per CD frame).
constexpr int64_t Block(int m, int s, int f) { return (int64_t{m} * 60 + s) * 44100 + int64_t{f} * 588; }

Bytes Slice(const Bytes& pcm, int64_t from, int64_t to) {
  if (to < 0) to = static_cast<int64_t>(pcm.size()) / kBlockAlign;
  return Bytes(pcm.begin() + from * kBlockAlign, pcm.begin() + to * kBlockAlign);
}

Bytes WavData(const Bytes& wav) { return wav.size() < 44 ? Bytes() : Bytes(wav.begin() + 44, wav.end()); }

// The recordings, joined, and the APE files made of them; made once.
class RealAudio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* names[] = {"ambi_piano", "bass_voxy_c", "loop_amen", "ambi_choir"};
    if (std::system("command -v flac >/dev/null 2>&1") != 0) return;
    dir_ = new ape::test::TempDir;
    for (const char* name : names) {
      const std::string flac = std::string("/usr/share/sonic-pi/samples/") + name + ".flac";
      const std::string raw = dir_->Path(std::string(name) + ".raw");
      if (!std::filesystem::exists(flac)) return;
      const std::string command = "flac -d -s -f --force-raw-format --endian=little --sign=signed -o " + Quote(raw) +
                                  " " + Quote(flac);
      if (std::system(command.c_str()) != 0) return;
      parts_.push_back(ape::test::ReadFileBytes(raw));
      album_.insert(album_.end(), parts_.back().begin(), parts_.back().end());
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    parts_.clear();
    album_.clear();
  }
  void SetUp() override {
    if (album_.empty()) GTEST_SKIP() << "flac or the sonic-pi samples are not installed";
    ASSERT_EQ(album_.size() % kBlockAlign, 0u);
  }

  static std::string Encode(const std::string& name, const Bytes& pcm) {
    const std::string path = dir_->Path(name);
    ape::EncoderOptions options;
    EXPECT_EQ(ape::test::EncodeFile(path, pcm, ape::test::PcmFormat(16, 2, 44100), options), 0);
    return path;
  }
  static std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_->Path(name);
    ape::test::WriteFileBytes(path, Bytes(text.begin(), text.end()));
    return path;
  }
  ToolRun Tool(const std::string& arguments) { return RunShell(Apetool(arguments), dir_->path()); }

  // decode and play of ADDRESS, each the PCM of its WAV output.
  void ExpectTrack(const std::string& address, const Bytes& expected) {
    SCOPED_TRACE(address);
    const std::string decoded = dir_->Path("decoded.wav"), played = dir_->Path("played.wav");
    ToolRun r = Tool("decode -q -f " + Quote(address) + " " + Quote(decoded));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Bytes decodedPcm = WavData(ape::test::ReadFileBytes(decoded));
    EXPECT_TRUE(decodedPcm == expected) << decodedPcm.size() << " bytes decoded, " << expected.size() << " expected";
    r = Tool("play -q -f " + Quote(address) + " -o " + Quote(played));
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes playedPcm = WavData(ape::test::ReadFileBytes(played));
    EXPECT_TRUE(playedPcm == expected) << playedPcm.size() << " bytes played, " << expected.size() << " expected";
  }

  static ape::test::TempDir* dir_;
  static std::vector<Bytes> parts_;
  static Bytes album_;
};

ape::test::TempDir* RealAudio::dir_ = nullptr;
std::vector<Bytes> RealAudio::parts_;
Bytes RealAudio::album_;

// As EAC writes it before the audio is compressed: the sheet names
// album.wav, album.ape is beside it; a hidden pregap before track 1's INDEX
// 01 and INDEX 00 gaps.
const char kAlbumSheet[] =
    "REM GENRE \"Electronic\"\r\nREM DATE 2024\r\nPERFORMER \"Sonic Pi\"\r\nTITLE \"Samples\"\r\n"
    "FILE \"album.wav\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n    TITLE \"Piano\"\r\n    INDEX 01 00:00:33\r\n"
    "  TRACK 02 AUDIO\r\n    TITLE \"Voxy\"\r\n    FLAGS DCP\r\n    INDEX 00 00:02:40\r\n    INDEX 01 00:02:60\r\n"
    "  TRACK 03 AUDIO\r\n    INDEX 01 00:08:70\r\n"
    "  TRACK 04 AUDIO\r\n    PREGAP 00:00:10\r\n    INDEX 01 00:10:50\r\n";
const int64_t kAlbumStarts[] = {0, Block(0, 2, 60), Block(0, 8, 70), Block(0, 10, 50), -1};

TEST_F(RealAudio, SheetOverOneFile) {
  Encode("album.ape", album_);
  const std::string sheet = Write("album.cue", kAlbumSheet);
  for (int track = 1; track <= 4; ++track)
    ExpectTrack(sheet + "|" + std::to_string(track), Slice(album_, kAlbumStarts[track - 1], kAlbumStarts[track]));
  ExpectTrack(sheet, album_);
}

// A file per track, the gaps at the end of the file before (as EAC's
// "noncompliant" sheets have them), the names written with a Windows folder
// and .wav, the APE files found by their stems in any case of ".ape".
TEST_F(RealAudio, SheetWithAFilePerTrack) {
  Encode("Sonic Pi - 01 - Piano.ape", parts_[0]);
  Bytes second = parts_[1];
  second.insert(second.end(), parts_[2].begin(), parts_[2].end());
  Encode("Sonic Pi - 02 - Voxy.APE", second);
  Encode("Sonic Pi - 03 - Choir.ape", parts_[3]);
  const std::string sheet = Write(
      "split.cue",
      "FILE \"D:\\Rips\\Sonic Pi - 01 - Piano.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 00 00:02:00\n"
      "FILE \"D:\\Rips\\Sonic Pi - 02 - Voxy.wav\" WAVE\n    INDEX 01 00:00:00\n"
      "  TRACK 03 AUDIO\n    INDEX 01 00:04:00\n"
      "FILE \"Sonic Pi - 03 - Choir.wav\" WAVE\n  TRACK 04 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:40\n");
  ExpectTrack(sheet + "|1", parts_[0]);
  ExpectTrack(sheet + "|2", Slice(second, 0, Block(0, 4, 0)));
  ExpectTrack(sheet + "|3", Slice(second, Block(0, 4, 0), -1));
  ExpectTrack(sheet + "|4", parts_[3]);  // its pregap is its own
  const ToolRun r = Tool("cue " + Quote(sheet));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("file 2:    D:\\Rips\\Sonic Pi - 02 - Voxy.wav (WAVE) -> " + dir_->Path("Sonic Pi - 02 - Voxy.APE")),
            std::string::npos)
      << r.out;
}

// The same sheet in the tag (the field named in another case) plays the same.
TEST_F(RealAudio, EmbeddedSheetPlaysLikeTheSheetBeside) {
  const std::string tagged = Encode("tagged.ape", album_);
  {
    ape::ApeTagEditor editor;
    std::string error;
    ASSERT_TRUE(editor.Open(tagged.c_str(), &error)) << error;
    ASSERT_EQ(editor.Tag().StoreField(u"cuesheet", kAlbumSheet, static_cast<int32_t>(sizeof kAlbumSheet - 1)), 0);
    ASSERT_TRUE(editor.Save(&error)) << error;
  }
  for (int track = 1; track <= 4; ++track)
    ExpectTrack(tagged + "|" + std::to_string(track), Slice(album_, kAlbumStarts[track - 1], kAlbumStarts[track]));
  // apetool cue lists it as it lists the sheet beside the file.
  Encode("album.ape", album_);
  const std::string sheet = Write("album.cue", kAlbumSheet);
  const ToolRun embedded = Tool("cue --json " + Quote(tagged)), beside = Tool("cue --json " + Quote(sheet));
  ASSERT_EQ(embedded.status, 0) << embedded.err;
  ASSERT_EQ(beside.status, 0) << beside.err;
  const auto a = nlohmann::json::parse(embedded.out), b = nlohmann::json::parse(beside.out);
  EXPECT_TRUE(a["embedded"].get<bool>());
  ASSERT_EQ(a["tracks"].size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    for (const char* key : {"startBlock", "endBlock", "durationFrames", "title"})
      EXPECT_EQ(a["tracks"][i][key], b["tracks"][i][key]) << key << " of track " << i + 1;
  }
  const ToolRun missing = Tool("play -q " + Quote(tagged + "|5"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("track 5 is not in the sheet (4 tracks)"), std::string::npos) << missing.err;
  const ToolRun untagged = Tool("decode -q -f " + Quote(dir_->Path("album.ape") + "|2") + " " + Quote(dir_->Path("x.wav")));
  EXPECT_EQ(untagged.status, 1);
  EXPECT_NE(untagged.err.find("holds no Cuesheet field"), std::string::npos) << untagged.err;
}

// --seek S starts S seconds into the track (the fraction skipped by the
// player); a position past the track's end is refused.
TEST_F(RealAudio, SeekingInsideATrack) {
  Encode("album.ape", album_);
  const std::string sheet = Write("album.cue", kAlbumSheet);
  const Bytes track2 = Slice(album_, kAlbumStarts[1], kAlbumStarts[2]);
  const struct {
    const char* seconds;
    int64_t block;
  } seeks[] = {{"0", 0}, {"1", 44100}, {"2.5", 110250}, {"5", 5 * 44100}};
  for (const auto& seek : seeks) {
    SCOPED_TRACE(seek.seconds);
    const std::string played = dir_->Path("seek.wav");
    const ToolRun r = Tool("play -q -f " + Quote(sheet + "|2") + " --seek " + seek.seconds + " -o " + Quote(played));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(WavData(ape::test::ReadFileBytes(played)) == Slice(track2, seek.block, -1));
  }
  const ToolRun past = Tool("play -q " + Quote(sheet + "|2") + " --seek 7");
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.err.find("past the end"), std::string::npos) << past.err;
}

// The input itself: a seek lands on the whole second's block of the track;
// past the end it is refused with a reason, and playing goes on where it was.
TEST_F(RealAudio, TheCueInputSeeks) {
  Encode("album.ape", album_);
  const std::string sheet = Write("album.cue", kAlbumSheet);
  AVInputFormat format{};
  format.name = "CUE";
  format.priv_data_size = cue_private_size();
  format.read_header = cue_read_header;
  format.read_packet = cue_read_packet;
  format.read_close = cue_read_close;
  format.read_seek = cue_read_seek;
  AVFormatContext* context = nullptr;
  ASSERT_EQ(input_open(&context, (sheet + "|3").c_str(), &format, nullptr), 0);
  const Bytes track3 = Slice(album_, kAlbumStarts[2], kAlbumStarts[3]);
  auto nextPacket = [&] {
    AVPacket packet;
    packet_init(&packet);
    const int size = input_read_packet(context, &packet);
    Bytes data = size > 0 ? Bytes(packet.data, packet.data + size) : Bytes();
    packet_release(&packet);
    return data;
  };
  ASSERT_EQ(input_seek(context, -1, 1500000, 0), 0);  // 1.5 s: the whole second
  EXPECT_EQ(context->streams[0]->cur_dts, 1000000);
  Bytes packet = nextPacket();
  ASSERT_FALSE(packet.empty());
  EXPECT_TRUE(packet == Slice(track3, 44100, 44100 + static_cast<int64_t>(packet.size()) / kBlockAlign));

  static std::string reason;
  av_log_set_callback([](void*, int level, const char* text, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, text, args);
    if (level <= AV_LOG_ERROR) reason = line;
  });
  EXPECT_EQ(input_seek(context, -1, 60 * 1000000LL, 0), -22);
  av_log_set_callback(nullptr);
  EXPECT_EQ(reason, "60 s is past the end of the track (1 s)");
  const int64_t next = 44100 + static_cast<int64_t>(packet.size()) / kBlockAlign;
  packet = nextPacket();
  EXPECT_TRUE(packet == Slice(track3, next, next + static_cast<int64_t>(packet.size()) / kBlockAlign));
  input_close(context);
}

// Where the audio is found: the name as written, its bytes as UTF-8, the
// stem with ".ape" in any case; by content, whatever the FILE type.
TEST_F(RealAudio, AudioFileFoundByNameBytesOrStem) {
  const Bytes pcm = Slice(album_, 0, 44100);
  struct Case {
    const char* name;
    std::string sheetFile;  // the FILE line's name and type
    const char* onDisk;     // the APE file made; null: none
    bool wavBeside;         // the named file exists, as WAV
    int32_t result;
  } cases[] = {
      {"Utf8Name", "\"Bj\xc3\xb6rk.ape\" APE", "Bj\xc3\xb6rk.ape", false, 0},
      {"AnsiNameOfAUtf8File", "\"Bj\xf6rk.wav\" WAVE", "Bj\xc3\xb6rk.ape", false, 0},
      {"WavTypeRealWavBeside", "\"disc.wav\" WAVE", "disc.ape", true, 0},
      {"FlacTypeApeBeside", "\"disc.flac\" FLAC", "disc.ape", false, 0},
      {"UpperCaseExtension", "\"disc.wav\" WAVE", "disc.APE", false, 0},
      {"NoApeFile", "\"disc.wav\" WAVE", nullptr, true, -1},
      {"FlacTypeNoApeFile", "\"disc.flac\" FLAC", nullptr, false, -42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir_->Path(c.name);
    std::filesystem::create_directories(folder);
    if (c.onDisk) {
      EXPECT_EQ(ape::test::EncodeFile(folder + "/" + c.onDisk, pcm, ape::test::PcmFormat(16, 2, 44100), {}), 0);
    }
    if (c.wavBeside) ape::test::WriteFileBytes(folder + "/disc.wav", Bytes(100, 'w'));
    const std::string sheet = folder + "/sheet.cue";
    const std::string text = "FILE " + c.sheetFile + "\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    ape::test::WriteFileBytes(sheet, Bytes(text.begin(), text.end()));
    cue::CueTrackStream stream;
    std::string why;
    EXPECT_EQ(cue::OpenCueTrack(sheet.c_str(), 1, &stream, &why), c.result) << why;
    if (c.result == 0) {
      EXPECT_EQ(stream.audioFile, folder + "/" + c.onDisk);
    } else {
      EXPECT_NE(why.find("no APE file found for FILE \"disc."), std::string::npos) << why;
    }
  }
}

// Warnings go to standard error, never into the audio or the JSON on
// standard output; a refused sheet writes nothing there and exits 1.
TEST_F(RealAudio, StandardOutputHoldsOnlyWhatWasAskedFor) {
  Encode("album.ape", album_);
  const std::string odd = Write("odd.cue",
                                "REM COMMENT ripped \x01 by hand\nFILE album.wav WAVE\nTRACK 01 AUDIO\n"
                                "TITLE \"Caf\xe9\"\nINDEX 01 00:00:00\nLYRICS what?\nTRACK 02 AUDIO\nINDEX 01 00:01:00\x1a\n");
  ToolRun r = Tool("decode -q " + Quote(odd + "|2") + " -");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.out.size(), 44u);
  EXPECT_EQ(r.out.substr(0, 4), "RIFF");
  EXPECT_TRUE(Bytes(r.out.begin() + 44, r.out.end()) == Slice(album_, 44100, -1));

  r = Tool("cue --json " + Quote(odd));
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json sheet = nlohmann::json::parse(r.out);  // one valid object
  EXPECT_EQ(sheet["tracks"][0]["title"], "Caf\xc3\xa9");
  EXPECT_EQ(sheet["tracks"][1]["startBlock"], 44100);
  EXPECT_EQ(sheet["files"][0]["path"], dir_->Path("album.ape"));
  EXPECT_EQ(r.err, "apetool cue: warning: " + odd + ":1: unusable character 0x01 dropped\n" +
                       "apetool cue: warning: " + odd + ":6: unknown command LYRICS (line ignored)\n" +
                       "apetool cue: warning: " + odd + ":8: unusable character 0x1A dropped\n");

  const std::string broken = Write("broken.cue", "FILE \"album.wav\" WAVE\n  TRACK 01\n");
  for (const char* json : {"", "--json "}) {
    r = Tool(std::string("cue ") + json + Quote(broken));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "apetool cue: " + broken + ":2: TRACK 01 has no type (such as AUDIO)\n");
  }
  r = Tool("decode -q " + Quote(broken + "|1") + " -");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "apetool decode: " + broken + ":2: TRACK 01 has no type (such as AUDIO)\n");
}

}  // namespace
#endif
