/*
 * Collects the declared format and length of an AIFF or CAF file by stepping from chunk to chunk
 * through the caller's read function. ReadDeclaredAudio resets the result and picks the walker;
 * the two text functions then judge the filled struct, and an empty text means no complaint.
 * Fields the walk did not reach keep their defaults, and a -1 among them makes
 * MissingDeclaredSamples stay silent.
 */
#include "ape/convert/declared_audio.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ape {
namespace {
// A header is found among its file's first chunks: no more are walked.
constexpr int kMaxChunks = 256;

// Reads a big-endian unsigned number of up to 8 bytes: 00 00 AC 44 gives 44100.
uint64_t Be(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

bool ReadExactly(const ReadAtFunction& readAt, int64_t offset, void* data, size_t bytes) {
  return offset >= 0 && readAt(offset, data, bytes) == bytes;
}

// The 80-bit extended float of an AIFF sample rate.
double Extended(const uint8_t* p) {
  // The mask drops the sign bit, which is applied to the result at the end.
  const int exponent = static_cast<int>(Be(p, 2) & 0x7FFF);
  const uint64_t mantissa = Be(p + 2, 8);
  if (exponent == 0 && mantissa == 0) return 0;
  if (exponent == 0x7FFF) return NAN;
  // Takes off the exponent's bias and the 63 bits below the mantissa's leading one. For 44100 Hz
  // the exponent is 16398 and the mantissa 0xAC44 shifted left by 48, so the scale is 2 to the
  // power -48.
  const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (p[0] & 0x80) != 0 ? -value : value;
}

bool ReadAiff(const ReadAtFunction& readAt, DeclaredAudio* d) {
  uint8_t head[12];
  if (!ReadExactly(readAt, 0, head, sizeof head) || std::memcmp(head, "FORM", 4) != 0) return false;
  bool comm = false;
  int64_t at = 12;
  for (int n = 0; n < kMaxChunks; ++n) {
    uint8_t chunk[8];
    if (!ReadExactly(readAt, at, chunk, sizeof chunk)) break;
    const int64_t size = static_cast<int64_t>(Be(chunk + 4, 4));
    if (std::memcmp(chunk, "COMM", 4) == 0) {
      uint8_t c[18];
      if (size < 18 || !ReadExactly(readAt, at + 8, c, sizeof c)) return false;
      d->channels = static_cast<int16_t>(Be(c, 2));
      d->frames = static_cast<int64_t>(Be(c + 2, 4));
      const int64_t bits = static_cast<int16_t>(Be(c + 6, 2));
      // A sample takes whole bytes: 20 bits round up to 3, so a stereo frame is 6 bytes.
      d->bytesPerFrame = d->channels * ((bits + 7) / 8);
      d->sampleRate = Extended(c + 8);
      comm = true;
    } else if (std::memcmp(chunk, "SSND", 4) == 0) {
      uint8_t s[4];
      if (!ReadExactly(readAt, at + 8, s, sizeof s)) break;
      // Past the 8-byte chunk header lie two 4-byte fields, offset and block size, then as many
      // bytes as the offset says. An SSND chunk at 38 with offset 0 puts the samples at 54.
      d->dataOffset = at + 16 + static_cast<int64_t>(Be(s, 4));
    }
    // The two chunks may come in either order, so the walk stops once both are found. COMM alone
    // is still a success, with dataOffset left at -1.
    if (comm && d->dataOffset >= 0) break;
    // AIFF chunks are padded to an even length, and the pad byte is not in the size: 25 bytes of
    // data take up 26.
    at += 8 + size + (size & 1);
  }
  return comm;
}

bool ReadCaf(const ReadAtFunction& readAt, DeclaredAudio* d) {
  bool desc = false;
  int64_t at = 8;
  for (int n = 0; n < kMaxChunks; ++n) {
    uint8_t chunk[12];
    if (!ReadExactly(readAt, at, chunk, sizeof chunk)) break;
    const auto size = static_cast<int64_t>(Be(chunk + 4, 8));
    if (std::memcmp(chunk, "desc", 4) == 0) {
      uint8_t c[32];
      if (size < 32 || !ReadExactly(readAt, at + 12, c, sizeof c)) return false;
      const uint64_t rate = Be(c, 8);
      double value = 0;
      static_assert(sizeof value == sizeof rate);
      std::memcpy(&value, &rate, sizeof value);
      d->sampleRate = value;
      d->bytesPerFrame = static_cast<int64_t>(Be(c + 16, 4));  // bytes per packet: one frame of linear PCM
      d->channels = static_cast<int64_t>(Be(c + 24, 4));
      desc = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The chunk begins with a 4-byte edit count; a size of -1 runs to
      // the end of the file.
      d->dataOffset = at + 12 + 4;
      // The edit count is not audio: a size of 176404 with 4-byte frames gives 44100 frames. A
      // size of -1 leaves frames at -1.
      if (desc && size >= 4 && d->bytesPerFrame > 0) d->frames = (size - 4) / d->bytesPerFrame;
      break;
    }
    // A negative size would send the walk backwards.
    if (size < 0) break;
    at += 12 + size;
  }
  return desc;
}

std::string RateText(double rate) {
  char text[64];
  // Whole rates are printed in full, since %g keeps six significant digits and would turn 2822400
  // into 2.8224e+06.
  if (std::isfinite(rate) && rate == std::floor(rate) && std::fabs(rate) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", rate);
  } else {
    std::snprintf(text, sizeof text, "%g", rate);
  }
  return text;
}
}  // namespace

bool ReadDeclaredAudio(InputKind kind, const ReadAtFunction& readAt, DeclaredAudio* declared) {
  *declared = DeclaredAudio{};
  switch (kind) {
    case InputKind::Aiff: return ReadAiff(readAt, declared);
    case InputKind::Caf: return ReadCaf(readAt, declared);
    default: return false;
  }
}

std::string ImpossibleDeclaredValue(InputKind kind, const DeclaredAudio& declared) {
  const std::string what = std::string("malformed ") + InputKindName(kind) + " file: ";
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(declared.sampleRate >= 1 && declared.sampleRate < 2147483648.0)) {
    return what + "sample rate " + RateText(declared.sampleRate);
  }
  if (declared.channels == 0) return what + "0 channels";
  return "";
}

std::string MissingDeclaredSamples(const DeclaredAudio& declared, int64_t fileSize) {
  if (declared.frames < 0 || declared.bytesPerFrame <= 0 || declared.dataOffset < 0 || fileSize < 0) return "";
  // Counts whole frames: 1054 bytes with samples from 54 and 4-byte frames hold 250. Had the
  // header declared 300, the text would say 250 of 300.
  const int64_t there = fileSize > declared.dataOffset ? (fileSize - declared.dataOffset) / declared.bytesPerFrame : 0;
  if (there >= declared.frames) return "";
  return "truncated: the file ends after " + std::to_string(there) + " of its " + std::to_string(declared.frames) +
         " samples";
}

}  // namespace ape
