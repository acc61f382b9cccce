#pragma once
// Builds APE files byte by byte: leading ID3v2 tag and junk, the current or
// the older header layout with seek tables and stored WAV header, frame
// bytes, terminating WAV data and the tags at the end.
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

void PutLe16(Bytes& out, uint32_t value);
void PutLe32(Bytes& out, uint32_t value);
void PutText(Bytes& out, const std::string& text);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Repeat(uint8_t byte, size_t count);

// An ID3v2 tag with a zero body of `bodyBytes`; with the footer flag a
// 10-byte footer follows the body.
Bytes Id3v2Tag(uint32_t bodyBytes, bool footer = false);

// Descriptor + header + seek table + stored WAV header of the current
// layout (3980 and later).
struct CurrentLayout {
  uint16_t version = 3990;
  uint16_t compressionLevel = 2000;
  uint16_t formatFlags = 0;
  uint32_t blocksPerFrame = 73728;
  uint32_t finalFrameBlocks = 1000;
  uint32_t totalFrames = 3;
  uint16_t bitsPerSample = 16;
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint32_t descriptorBytes = 52;  // bytes written for the descriptor (52 or more)
  uint32_t headerBytes = 24;      // bytes written for the header (24 or more)
  std::vector<uint32_t> seekTable;
  Bytes wavHeader;                // written unless CreateWavHeader is set
  uint32_t wavTerminatingBytes = 0;
  uint64_t frameDataBytes = 0;    // stated length of the frame data
  // When set, written in place of the true value.
  int64_t seekTableBytesField = -1;
  int64_t wavHeaderBytesField = -1;
  int64_t descriptorBytesField = -1;
  int64_t headerBytesField = -1;
  Bytes Build() const;
};

// The 32-byte header of older files and what follows it up to the frames.
struct LegacyLayout {
  uint16_t version = 3950;
  uint16_t compressionLevel = 2000;
  uint16_t formatFlags = 0;
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  Bytes wavHeader;  // written unless CreateWavHeader is set
  uint32_t wavTerminatingBytes = 0;
  uint32_t totalFrames = 2;
  uint32_t finalFrameBlocks = 500;
  uint32_t extraHeaderValue = 0;  // written with ExtraHeaderValue
  uint32_t seekElementCount = 0;  // written with HasSeekElementCount
  std::vector<uint32_t> seekTable;
  Bytes seekBits;  // written for versions up to 3800
  int64_t wavHeaderBytesField = -1;
  Bytes Build() const;
};

// A canonical 44-byte WAV header for PCM of the given shape.
Bytes WavHeader(uint32_t dataBytes, uint32_t sampleRate = 44100, uint16_t bits = 16, uint16_t channels = 2);

struct Id3v1 {
  std::string title, artist, album, year, comment;
  uint8_t track = 0;
  uint8_t genre = 255;
  Bytes Build() const;
};

struct TagField {
  std::string name;
  Bytes value;
  uint32_t flags = 0;
};
Bytes FieldBytes(const TagField& field);
Bytes TextValue(const std::string& text);

// An APE tag: optional header, the fields, the footer. Overrides replace the
// footer's true values.
struct ApeTagBytes {
  std::vector<TagField> fields;
  int32_t version = 2000;
  bool withHeader = false;
  int64_t sizeField = -1;
  int64_t countField = -1;
  int64_t flagsField = -1;
  Bytes Build() const;
  // The footer alone, with the true size of `fields`.
  Bytes Footer() const;
};

// Writes bytes to a fresh file under the test's temporary folder and returns
// its path.
std::string WriteTemp(const std::string& name, const Bytes& bytes);
std::string TempDir();

}  // namespace fixture

namespace fixture {

// The two sample files the info tests and the tool tests read.
//
// Current: an ID3v2 tag (74 bytes), 6 zero bytes and 10 bytes of junk, then
// a 3990 header (level 3000, 16-bit stereo at 44,100 Hz, 3 frames of 73,728
// blocks with 1,000 in the last, a stored 44-byte WAV header), frames of
// 100, 150 and 80 bytes, 12 terminating bytes and an APE 2000 tag with a
// header: Title "Test Song", Artist "Café", Cover (5 binary bytes).
struct SampleCurrent {
  static constexpr int32_t kJunk = 90;
  static constexpr int32_t kHeader = 52 + 24 + 12 + 44;
  static constexpr int32_t kFrames[3] = {100, 150, 80};
  static constexpr int32_t kTerminating = 12;
  Bytes tag;    // the APE tag's bytes
  Bytes bytes;  // the whole file
  SampleCurrent();
};

// Legacy: a 3950 header (level 2000, EightBit, CRC and CreateWavHeader flags, mono
// 8-bit at 22,050 Hz, 2 frames with 500 blocks in the last), frames of 40
// and 60 bytes, and an ID3v1 tag: Title "Old Song", Artist "Someone", Year
// "1998", Track 3, Genre 8 (Jazz).
struct SampleLegacy {
  static constexpr int32_t kHeader = 32 + 8;
  static constexpr int32_t kFrames[2] = {40, 60};
  Bytes bytes;
  SampleLegacy();
};

}  // namespace fixture
