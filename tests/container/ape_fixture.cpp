/*
 * Builds test files in memory, byte by byte: headers in the current and the legacy layout, WAV
 * headers, and ID3 and APE tags. Numbers go through PutLe16 and PutLe32, so they are stored low
 * byte first. Members ending in Field override a computed value when they are not negative, which
 * lets a test declare sizes that disagree with the bytes present. The two sample constructors join
 * such pieces into whole files, and WriteTemp puts bytes on disk in a directory that is removed at
 * exit.
 */
#include "tests/container/ape_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fixture {

// Writes only the low 16 bits and drops the rest: 3990, or 0x0F96, becomes 96 0F.
void PutLe16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLe32(Bytes& out, uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

void PutText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }

// A tag is a 10-byte header, the body and, if asked for, a 10-byte footer. The size field counts
// the body alone.
Bytes Id3v2Tag(uint32_t bodyBytes, bool footer) {
  Bytes out;
  PutText(out, "ID3");
  out.push_back(4);
  out.push_back(0);
  out.push_back(footer ? 0x10 : 0x00);
  // The size is spread over four bytes of 7 bits each, so bodyBytes must stay below 2^28. A body
  // of 200 bytes is stored as 00 00 01 48.
  out.push_back(static_cast<uint8_t>((bodyBytes >> 21) & 0x7F));
  out.push_back(static_cast<uint8_t>((bodyBytes >> 14) & 0x7F));
  out.push_back(static_cast<uint8_t>((bodyBytes >> 7) & 0x7F));
  out.push_back(static_cast<uint8_t>(bodyBytes & 0x7F));
  out.resize(out.size() + bodyBytes, 0x55);  // body content is never examined
  if (footer) {
    PutText(out, "3DI");
    out.resize(out.size() + 7, 0);
  }
  return out;
}

// Produces descriptor, header, seek table and WAV header in this order; the frame data is left for
// the caller to append. Flag 0x20 leaves the WAV header out and makes its computed length 0.
Bytes CurrentLayout::Build() const {
  const bool createWav = (formatFlags & 0x20) != 0;
  Bytes out;
  PutText(out, "MAC ");
  PutLe16(out, version);
  PutLe16(out, 0);
  // An override changes only the declared size; the padding further down still follows
  // descriptorBytes.
  PutLe32(out, descriptorBytesField >= 0 ? static_cast<uint32_t>(descriptorBytesField) : descriptorBytes);
  PutLe32(out, headerBytesField >= 0 ? static_cast<uint32_t>(headerBytesField) : headerBytes);
  PutLe32(out, seekTableBytesField >= 0 ? static_cast<uint32_t>(seekTableBytesField)
                                        : static_cast<uint32_t>(seekTable.size() * 4));
  PutLe32(out, wavHeaderBytesField >= 0 ? static_cast<uint32_t>(wavHeaderBytesField)
                                        : (createWav ? 0u : static_cast<uint32_t>(wavHeader.size())));
  PutLe32(out, static_cast<uint32_t>(frameDataBytes));
  PutLe32(out, static_cast<uint32_t>(frameDataBytes >> 32));
  PutLe32(out, wavTerminatingBytes);
  out.resize(out.size() + 16, 0xAB);  // MD5
  // The fields above fill 52 bytes. A larger descriptorBytes pads with 0xEE, so 60 adds 8 bytes,
  // and a smaller one cuts the descriptor short.
  out.resize(descriptorBytes, 0xEE);
  const size_t headerStart = out.size();
  PutLe16(out, compressionLevel);
  PutLe16(out, formatFlags);
  PutLe32(out, blocksPerFrame);
  PutLe32(out, finalFrameBlocks);
  PutLe32(out, totalFrames);
  PutLe16(out, bitsPerSample);
  PutLe16(out, channels);
  PutLe32(out, sampleRate);
  // The same for the header, whose fields take 24 bytes.
  out.resize(headerStart + headerBytes, 0xEE);
  for (uint32_t entry : seekTable) PutLe32(out, entry);
  if (!createWav) out.insert(out.end(), wavHeader.begin(), wavHeader.end());
  return out;
}

// The fixed part is 32 bytes long. Unlike in the current layout, the WAV header comes before the
// seek table.
Bytes LegacyLayout::Build() const {
  const bool createWav = (formatFlags & 0x20) != 0;
  Bytes out;
  PutText(out, "MAC ");
  PutLe16(out, version);
  PutLe16(out, compressionLevel);
  PutLe16(out, formatFlags);
  PutLe16(out, channels);
  PutLe32(out, sampleRate);
  PutLe32(out, wavHeaderBytesField >= 0 ? static_cast<uint32_t>(wavHeaderBytesField)
                                        : (createWav ? 0u : static_cast<uint32_t>(wavHeader.size())));
  PutLe32(out, wavTerminatingBytes);
  PutLe32(out, totalFrames);
  PutLe32(out, finalFrameBlocks);
  // Flags 0x04 and 0x10 each add a 4-byte field, in this order, and shift all that follows.
  if (formatFlags & 0x04) PutLe32(out, extraHeaderValue);
  if (formatFlags & 0x10) PutLe32(out, seekElementCount);
  if (!createWav) out.insert(out.end(), wavHeader.begin(), wavHeader.end());
  for (uint32_t entry : seekTable) PutLe32(out, entry);
  if (version <= 3800) out.insert(out.end(), seekBits.begin(), seekBits.end());
  return out;
}

Bytes WavHeader(uint32_t dataBytes, uint32_t sampleRate, uint16_t bits, uint16_t channels) {
  Bytes out;
  const uint32_t align = (bits / 8u) * channels;
  PutText(out, "RIFF");
  // 36 is the rest of the 44-byte header after this field.
  PutLe32(out, dataBytes + 36);
  PutText(out, "WAVEfmt ");
  PutLe32(out, 16);
  PutLe16(out, 1);
  PutLe16(out, channels);
  PutLe32(out, sampleRate);
  PutLe32(out, sampleRate * align);
  PutLe16(out, align);
  PutLe16(out, bits);
  PutText(out, "data");
  PutLe32(out, dataBytes);
  return out;
}

Bytes Id3v1::Build() const {
  Bytes out(128, 0);
  // Copies at most width bytes, so a long text is cut and a short one keeps the zero padding.
  auto put = [&out](size_t at, const std::string& text, size_t width) {
    std::memcpy(out.data() + at, text.data(), std::min(text.size(), width));
  };
  put(0, "TAG", 3);
  put(3, title, 30);
  put(33, artist, 30);
  put(63, album, 30);
  put(93, year, 4);
  // 28 bytes instead of 30 leave byte 125 at zero, which is how ID3v1.1 marks byte 126 as a track
  // number.
  put(97, comment, 28);
  out[126] = track;
  out[127] = genre;
  return out;
}

Bytes TextValue(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes FieldBytes(const TagField& field) {
  Bytes out;
  // The length covers the value only, without the name and its terminating zero.
  PutLe32(out, static_cast<uint32_t>(field.value.size()));
  PutLe32(out, field.flags);
  PutText(out, field.name);
  out.push_back(0);
  out.insert(out.end(), field.value.begin(), field.value.end());
  return out;
}

namespace {
// Header and footer share this 32-byte form: 8 bytes of text, four numbers and 8 zero bytes.
Bytes TagRecord(int32_t version, uint32_t size, uint32_t count, uint32_t flags) {
  Bytes out;
  PutText(out, "APETAGEX");
  PutLe32(out, static_cast<uint32_t>(version));
  PutLe32(out, size);
  PutLe32(out, count);
  PutLe32(out, flags);
  out.resize(out.size() + 8, 0);
  return out;
}
}  // namespace

Bytes ApeTagBytes::Footer() const {
  Bytes area;
  for (const TagField& f : fields) {
    const Bytes b = FieldBytes(f);
    area.insert(area.end(), b.begin(), b.end());
  }
  // The size counts the fields and the 32-byte footer but not the header, so withHeader does not
  // change it.
  const uint32_t size = sizeField >= 0 ? static_cast<uint32_t>(sizeField) : static_cast<uint32_t>(area.size() + 32);
  const uint32_t count = countField >= 0 ? static_cast<uint32_t>(countField) : static_cast<uint32_t>(fields.size());
  const uint32_t flags =
      flagsField >= 0 ? static_cast<uint32_t>(flagsField) : (withHeader ? 0x80000000u : 0u);
  return TagRecord(version, size, count, flags);
}

Bytes ApeTagBytes::Build() const {
  Bytes out;
  const Bytes footer = Footer();
  if (withHeader) {
    Bytes header = footer;
    // The flags start at offset 20 and are stored low byte first, so bit 29 is 0x20 in their last
    // byte.
    header[20 + 3] |= 0x20;  // bit 29: this record is the header
    out = header;
  }
  for (const TagField& f : fields) {
    const Bytes b = FieldBytes(f);
    out.insert(out.end(), b.begin(), b.end());
  }
  out.insert(out.end(), footer.begin(), footer.end());
  return out;
}

// Creates the directory on the first call and returns the same one for the rest of the process.
std::string TempDir() {
  static std::string dir;
  if (dir.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ape_container_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = buffer.data();
    // The lambda can use dir without a capture because dir is static. Being registered after dir
    // was constructed, it runs before dir is destroyed.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
  }
  return dir;
}

// Writing the same name again replaces the earlier file; empty bytes give an empty file.
std::string WriteTemp(const std::string& name, const Bytes& bytes) {
  const std::string path = TempDir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace fixture

namespace fixture {

SampleCurrent::SampleCurrent() {
  CurrentLayout h;
  h.compressionLevel = 3000;
  h.totalFrames = 3;
  h.blocksPerFrame = 73728;
  h.finalFrameBlocks = 1000;
  // Two full frames and one of 1000 blocks make 148456 blocks, at 4 bytes each 593824 bytes of
  // data.
  h.wavHeader = WavHeader((2 * 73728 + 1000) * 4);
  h.wavTerminatingBytes = kTerminating;
  h.frameDataBytes = kFrames[0] + kFrames[1] + kFrames[2];
  h.seekTable = {kHeader, kHeader + kFrames[0], kHeader + kFrames[0] + kFrames[1]};
  ApeTagBytes t;
  t.withHeader = true;
  // The Cover value contains a zero byte, so a reader must find its end by the stored length.
  t.fields = {{"Title", TextValue("Test Song")},
              {"Artist", TextValue("Caf\xC3\xA9")},
              {"Cover", Bytes{'a', 0, 0xFF, 0xD8, 0xFF}, 2}};
  tag = t.Build();
  // Each frame is filled with a byte of its own, so a test can tell which frame it has read.
  bytes = Concat({Id3v2Tag(64), Repeat(0, 6), TextValue("JUNKJUNKJU"), h.Build(), Repeat(0xF1, kFrames[0]),
                  Repeat(0xF2, kFrames[1]), Repeat(0xF3, kFrames[2]), Repeat(0xEE, kTerminating), tag});
}

SampleLegacy::SampleLegacy() {
  LegacyLayout h;
  h.version = 3950;
  h.compressionLevel = 2000;
  // 0x20 leaves out the WAV header, and with 0x04 and 0x10 clear there are no optional fields: 32
  // bytes plus two seek entries make 40.
  h.formatFlags = 0x23;
  h.channels = 1;
  h.sampleRate = 22050;
  h.totalFrames = 2;
  h.finalFrameBlocks = 500;
  h.seekTable = {kHeader, kHeader + kFrames[0]};
  Id3v1 id3;
  id3.title = "Old Song";
  id3.artist = "Someone";
  id3.year = "1998";
  id3.track = 3;
  id3.genre = 8;
  bytes = Concat({h.Build(), Repeat(0xA1, kFrames[0]), Repeat(0xA2, kFrames[1]), id3.Build()});
}

}  // namespace fixture
