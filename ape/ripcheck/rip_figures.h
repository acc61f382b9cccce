#pragma once
// The checksums of a CD rip, per track and for the whole disc, computed in
// one pass over its audio (16-bit stereo frames, little-endian, left first):
//   - AccurateRip v1 and v2: each frame as the 32-bit word L | R << 16 times
//     its 1-based place in the track, the low halves of the 64-bit products
//     summed (v1), or their low and high halves (v2), modulo 2^32; the first
//     track leaves out its first 2939 frames and the last track its last
//     2940 (a last track shorter than that counts nothing);
//   - the frame-450 value: the v1 sum over the track's sector 450 alone,
//     multipliers 1 to 588 (offset detection);
//   - CRC-32 of the PCM bytes, with every sample and without the samples
//     that are zero (each channel on its own);
//   - the CTDB CRCs: CRC-32 without the disc's first 10 sectors and its last
//     10 plus the disc's length modulo 10 sectors.
// At a read offset of N frames the rip is the audio shifted by N frames
// (track frame i is the disc's frame start + i + N), zeros outside it.
#include <cstdint>
#include <vector>

#include "ape/ripcheck/disc_layout.h"

namespace ape {

constexpr int64_t kArFirstSkip = 5 * kSectorFrames - 1;  // frames the first track leaves out
constexpr int64_t kArLastSkip = 5 * kSectorFrames;       // frames the last track leaves out
constexpr int64_t kCtdbSkip = 10 * kSectorFrames;
constexpr int64_t kFrame450Start = 450 * kSectorFrames;

// The frames of a track that its AccurateRip sums count: [first, end),
// 0-based within the track.
struct ArWindow {
  int64_t first = 0;
  int64_t end = 0;
  int64_t Frames() const { return end - first; }
};
ArWindow ArWindowOf(const DiscLayout& layout, size_t track);

struct TrackFigures {
  uint32_t arV1 = 0;
  uint32_t arV2 = 0;
  bool hasFrame450 = false;  // the track reaches past its sector 450
  uint32_t frame450 = 0;
  uint32_t crc32 = 0;
  uint32_t crc32NoNull = 0;
  uint32_t ctdb = 0;
  int64_t arFrames = 0;    // frames the AccurateRip sums counted
  int64_t ctdbFrames = 0;  // frames the CTDB CRC covered
  // The whole sums behind v1 and v2, for sliding the window by an offset:
  // the words and the products' low plus high halves, not reduced.
  uint64_t arWordSum = 0;
  uint64_t arHalvesSum = 0;
};

struct FileFigures {
  uint32_t crc32 = 0;
  uint32_t crc32NoNull = 0;
};

struct DiscFigures {
  int64_t offset = 0;
  std::vector<TrackFigures> tracks;  // as the layout's
  std::vector<FileFigures> files;    // as the layout's
  uint32_t crc32 = 0;  // the whole audio, hidden track included
  uint32_t crc32NoNull = 0;
  uint32_t ctdb = 0;
  int64_t ctdbFrames = 0;
};

class DiscChecksummer {
 public:
  // `layout` must outlive the object.
  DiscChecksummer(const DiscLayout& layout, int64_t offset);
  // The disc's audio in order, `frames` 16-bit stereo frames (4 bytes each).
  void Add(const uint8_t* pcm, int64_t frames);
  // After the whole audio (layout.totalFrames frames).
  DiscFigures Finish();

 private:
  // A stretch of the shifted stream whose CRC a pass computes.
  struct Span {
    int64_t begin, end;  // frames of the shifted stream
    bool noNull;
    uint32_t crc;    // running, not yet inverted
    uint64_t bytes;  // taken into it
  };
  static constexpr size_t kWholeDisc = ~size_t{0};
  size_t SpanOf(int64_t begin, int64_t end, bool noNull);
  // The CRC of spans one after the other.
  uint32_t Joined(const std::vector<size_t>& parts) const;
  void Process(int64_t at, const uint8_t* pcm, int64_t frames);
  void ProcessZeros(int64_t at, int64_t frames);

  const DiscLayout& layout_;
  int64_t offset_;
  int64_t read_ = 0;      // frames given to Add
  int64_t shifted_ = 0;   // frames of the shifted stream processed
  std::vector<Span> spans_;
  struct TrackState {
    ArWindow ar;
    size_t crc, crcNoNull, ctdb, fileCrc, fileCrcNoNull;
    int64_t ctdbFrames;
    uint64_t lowSum = 0, highSum = 0, wordSum = 0;
    uint32_t frame450 = 0;
  };
  std::vector<TrackState> tracks_;
  std::vector<std::pair<size_t, size_t>> files_;  // kWholeDisc: the disc's own
  std::vector<size_t> discParts_, discPartsNoNull_, discCtdbParts_;
  int64_t discCtdbFrames_ = 0;
  std::vector<uint8_t> nonZero_;     // a chunk's nonzero samples
  std::vector<uint32_t> nonZeroAt_;  // where each frame's start falls in nonZero_
};

// The figures of a whole disc held in memory (tests, small inputs).
DiscFigures ComputeDiscFigures(const DiscLayout& layout, const uint8_t* pcm, int64_t offset = 0);

}  // namespace ape
