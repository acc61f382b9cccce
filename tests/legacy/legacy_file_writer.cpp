/*
 * Turns interleaved samples and options into a complete legacy file in memory, plus the PCM and
 * frame offsets to compare a decoder against. The samples first become PCM bytes and per-channel
 * values X and Y. Each frame then appends a check value and, unless it is marked silent, its
 * predicted residuals to one shared bit stream. The header and seek tables are assembled last,
 * because they need the frame start positions recorded during that pass.
 */
#include "legacy_file_writer.h"

#include <cstring>
#include <stdexcept>

#include "bit_writer.h"
#include "predictor_writer.h"
#include "residual_writer.h"

namespace legacy_test {
namespace {

// Low byte first; bits above 16 are dropped.
void PutU16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}

std::vector<uint8_t> CanonicalWavHeader(const LegacyFileOptions& s, uint32_t dataBytes) {
  std::vector<uint8_t> h;
  const uint32_t align = static_cast<uint32_t>(s.channels * s.bits / 8);
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own tag and size field: the 44-byte header less 8 gives 36.
  // Terminating bytes count here but not in the data chunk size.
  PutU32(h, 36 + dataBytes + static_cast<uint32_t>(s.terminating.size()));
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(h, 16);
  PutU16(h, 1);
  PutU16(h, static_cast<uint32_t>(s.channels));
  PutU32(h, static_cast<uint32_t>(s.sampleRate));
  PutU32(h, static_cast<uint32_t>(s.sampleRate) * align);
  PutU16(h, align);
  PutU16(h, static_cast<uint32_t>(s.bits));
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  PutU32(h, dataBytes);
  return h;
}

// Writes the low bits / 8 bytes in little-endian order, so -2 at 16 bits becomes FE FF.
void AppendSample(std::vector<uint8_t>& pcm, int32_t v, int32_t bits) {
  const auto u = static_cast<uint32_t>(v);
  for (int32_t b = 0; b < bits / 8; ++b) pcm.push_back(static_cast<uint8_t>(u >> (8 * b)));
}

// Negating as unsigned keeps INT_MIN defined: it comes back unchanged and counts as 2^31 once cast
// to uint32_t.
int32_t Magnitude(int32_t v) { return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v; }

// Delay pairs for level 4000 below 3800, varied by frame, zero delays included.
DelayPairs PairsFor(int32_t version, int32_t frame, int32_t channel) {
  DelayPairs p;
  // These limits must match the field widths in WritePairs: 16 or 8 pairs fit 4 or 3 bits, delays
  // up to 31 or 63 fit 5 or 6 bits.
  const int32_t maxPairs = version < 3320 ? 16 : 8;
  const int32_t maxDelay = version >= 3320 && version < 3600 ? 31 : 63;
  // One less than the number of pairs, hence the inclusive loops. Version 3700, frame 1, channel 0
  // gives 7, so eight pairs, the first being (4, 1).
  p.pairCount = (frame * 5 + channel * 3 + 2) % maxPairs;
  for (int32_t k = 0; k <= p.pairCount; ++k) {
    p.first[k] = (k * 7 + 3 + frame) % (maxDelay + 1);
    p.second[k] = (k * 13 + 1 + channel) % (maxDelay + 1);
    if ((k + frame) % 5 == 4) p.first[k] = 0;
  }
  return p;
}

void WritePairs(BitWriter& w, int32_t version, const DelayPairs& p) {
  const int countBits = version < 3320 ? 4 : 3;
  const int valueBits = version >= 3320 && version < 3600 ? 5 : 6;
  w.Put(static_cast<uint32_t>(p.pairCount), countBits);
  for (int32_t k = 0; k <= p.pairCount; ++k) {
    w.Put(static_cast<uint32_t>(p.first[k]), valueBits);
    w.Put(static_cast<uint32_t>(p.second[k]), valueBits);
  }
}

void WriteChannel(BitWriter& w, const LegacyFileOptions& s, const Values& values, int32_t frame,
                  int32_t channel) {
  Values residuals;
  if (s.level == 4000) {
    // From 3800 on no pairs are written and the predictor gets this default object, which it
    // doesn't read.
    DelayPairs pairs;
    if (s.version < 3800) {
      pairs = PairsFor(s.version, frame, channel);
      WritePairs(w, s.version, pairs);
    }
    residuals = PredictExtraHigh(s.version, values, pairs);
  } else {
    residuals = PredictLevel(s.level, s.version, values);
  }
  WriteResiduals(w, residuals, s.version);
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Reflected form: the polynomial is applied whenever the bit shifted out is 1. An empty range
    // yields 0.
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
  }
  return crc ^ 0xFFFFFFFFu;
}

int32_t BlocksPerFrameFor(int32_t version, int32_t level) {
  if (version >= 3900 || (version >= 3800 && level == 4000)) return 73728;
  return 9216;
}

LegacyFile BuildLegacyFile(const LegacyFileOptions& s) {
  if (s.channels != 1 && s.channels != 2) throw std::runtime_error("1 or 2 channels");
  LegacyFile f;
  f.blockAlign = s.channels * s.bits / 8;
  f.blocksPerFrame = BlocksPerFrameFor(s.version, s.level);
  // Integer division drops an incomplete last block: five stereo samples make two blocks.
  const auto totalBlocks = static_cast<int32_t>(s.samples.size() / static_cast<size_t>(s.channels));
  if (totalBlocks == 0) throw std::runtime_error("no blocks");
  // Rounds up, so the final frame holds between 1 and blocksPerFrame blocks. 10000 blocks at 9216
  // per frame give two frames, the last with 784.
  f.totalFrames = (totalBlocks + f.blocksPerFrame - 1) / f.blocksPerFrame;
  const int32_t finalBlocks = totalBlocks - (f.totalFrames - 1) * f.blocksPerFrame;

  // Expected PCM and the channel values the frames carry.
  Values x(static_cast<size_t>(totalBlocks)), y(static_cast<size_t>(totalBlocks));
  for (int32_t i = 0; i < totalBlocks; ++i) {
    int32_t c[2] = {0, 0};
    for (int32_t ch = 0; ch < s.channels; ++ch) {
      const int32_t v = s.samples[static_cast<size_t>(i * s.channels + ch)];
      AppendSample(f.pcm, v, s.bits);
      // 8-bit samples are stored as the byte value before 3831 and offset
      // by 128 from 3831.
      c[ch] = s.bits == 8 && s.version >= 3831 ? v - 128 : v;
    }
    if (s.channels == 2) {
      // Halving truncates toward zero, and the inverse must do the same. Outputs 11 and 8 give
      // side -3 and X = 11 - 1 = 10; back again, 10 + 1 = 11 and 11 - 3 = 8.
      const int32_t side = c[1] - c[0];
      y[static_cast<size_t>(i)] = side;
      x[static_cast<size_t>(i)] = c[0] + side / 2;
    } else {
      x[static_cast<size_t>(i)] = c[0];
    }
  }

  // Frames.
  BitWriter w;
  std::vector<uint64_t> starts;
  for (int32_t frame = 0; frame < f.totalFrames; ++frame) {
    starts.push_back(w.BitPosition());
    const int32_t first = frame * f.blocksPerFrame;
    const int32_t blocks = frame + 1 == f.totalFrames ? finalBlocks : f.blocksPerFrame;
    const Values fx(x.begin() + first, x.begin() + first + blocks);
    const Values fy(y.begin() + first, y.begin() + first + blocks);
    // Silence is judged on the channel values, so 8-bit audio from 3831 is silent at byte 128. For
    // mono, Y stays all zero.
    bool xZero = true, yZero = true;
    for (int32_t v : fx) xZero = xZero && v == 0;
    for (int32_t v : fy) yZero = yZero && v == 0;

    bool writeX = true, writeY = s.channels == 2;
    if (s.crc) {
      const size_t bytes = static_cast<size_t>(blocks * f.blockAlign);
      uint32_t crc = Crc32(f.pcm.data() + static_cast<size_t>(first * f.blockAlign), bytes);
      // Above 3820 the CRC loses its lowest bit, which frees the top bit to announce a code word
      // after it. CRC 0xCBF43926 is stored as 0x65FA1C93, or as 0xE5FA1C93 when codes follow.
      if (s.version > 3820) {
        uint32_t codes = 0;
        // Must be tested before the Y-only case, which would also match. Stereo with only X zero
        // gets no code and writes both channels.
        if (s.channels == 2 && xZero && yZero) {
          codes = 1 | 2;
          writeX = writeY = false;
        } else if (s.channels == 2 && yZero) {
          codes = 4;
          writeY = false;
        } else if (s.channels == 1 && xZero) {
          codes = 1;
          writeX = false;
        }
        crc >>= 1;
        if (codes != 0 || s.alwaysCodeWord) {
          w.Put(crc | 0x80000000u, 32);
          w.Put(codes, 32);
        } else {
          w.Put(crc, 32);
        }
      } else {
        // No room for codes here, so silent frames still write their channels.
        w.Put(crc, 32);
      }
    } else {
      uint32_t sum = 0;
      for (int32_t i = 0; i < blocks; ++i) {
        if (s.channels == 2) {
          // Undoes the X/Y step to sum the magnitudes of the channel values themselves; the sum
          // wraps modulo 2^32.
          const int32_t c0 = fx[static_cast<size_t>(i)] - fy[static_cast<size_t>(i)] / 2;
          sum += static_cast<uint32_t>(Magnitude(c0)) +
                 static_cast<uint32_t>(Magnitude(c0 + fy[static_cast<size_t>(i)]));
        } else {
          sum += static_cast<uint32_t>(Magnitude(fx[static_cast<size_t>(i)]));
        }
      }
      // The top two bits go out in unary and the rest in 30 bits: 0x80000005 becomes 2, then 5.
      w.PutUnary(sum >> 30);
      w.Put(sum & 0x3FFFFFFF, 30);
      // A zero sum is itself the silence mark, so no channel data follows it.
      if (sum == 0) writeX = writeY = false;
    }
    if (writeX) WriteChannel(w, s, fx, frame, 0);
    if (writeY) WriteChannel(w, s, fy, frame, 1);
    // Above 3800 frames start on byte boundaries and a byte offset locates them. Earlier frames
    // follow without padding and also need the bit table.
    if (s.version > 3800) w.AlignToByte();
  }
  const uint64_t endBits = w.BitPosition();
  const std::vector<uint8_t> frameData = w.FileBytes();

  // Header and tables.
  std::vector<uint8_t>& b = f.bytes;
  b.insert(b.end(), {'M', 'A', 'C', ' '});
  PutU16(b, static_cast<uint32_t>(s.version));
  PutU16(b, static_cast<uint32_t>(s.level));
  uint32_t flags = 0;
  if (s.bits == 8) flags |= 0x1;
  if (s.crc) flags |= 0x2;
  if (s.extraHeaderValue) flags |= 0x4;
  if (s.bits == 24) flags |= 0x8;
  if (s.seekCountField) flags |= 0x10;
  if (s.createWavHeader) flags |= 0x20;
  PutU16(b, flags);
  PutU16(b, static_cast<uint32_t>(s.channels));
  PutU32(b, static_cast<uint32_t>(s.sampleRate));
  const std::vector<uint8_t> wav =
      s.createWavHeader ? std::vector<uint8_t>() : CanonicalWavHeader(s, static_cast<uint32_t>(f.pcm.size()));
  PutU32(b, static_cast<uint32_t>(wav.size()));
  PutU32(b, static_cast<uint32_t>(s.terminating.size()));
  PutU32(b, static_cast<uint32_t>(f.totalFrames));
  PutU32(b, static_cast<uint32_t>(finalBlocks));
  // Optional words sit between the 32 fixed bytes and the WAV header, in this order.
  if (s.extraHeaderValue) PutU32(b, 0xA5A5A5A5u);
  if (s.seekCountField) PutU32(b, static_cast<uint32_t>(f.totalFrames));
  b.insert(b.end(), wav.begin(), wav.end());
  // The table size must be known before any offset is written, since offsets count from the start
  // of the file. Two frames take 10 bytes up to 3800, otherwise 8.
  const size_t tables = static_cast<size_t>(f.totalFrames) * (s.version <= 3800 ? 5 : 4);
  const auto dataStart = static_cast<uint32_t>(b.size() + tables);
  for (uint64_t start : starts) {
    // Up to 3800 the entry points at the 32-bit word holding the start, and the bit table gives
    // the position inside it: bit 77 becomes byte 8, bit 13.
    PutU32(b, s.version <= 3800 ? dataStart + static_cast<uint32_t>(start / 32) * 4
                                : dataStart + static_cast<uint32_t>(start / 8));
  }
  if (s.version <= 3800) {
    for (uint64_t start : starts) b.push_back(static_cast<uint8_t>(start % 32));
  }
  b.insert(b.end(), frameData.begin(), frameData.end());
  b.insert(b.end(), s.terminating.begin(), s.terminating.end());
  // Plain byte positions, unlike the word-based seek entries: bit 77 is byte 9 here. The extra
  // last entry rounds up to include a partly filled byte.
  for (uint64_t start : starts) f.frameOffsets.push_back(dataStart + static_cast<uint32_t>(start / 8));
  f.frameOffsets.push_back(dataStart + static_cast<uint32_t>((endBits + 7) / 8));
  return f;
}

}  // namespace legacy_test
