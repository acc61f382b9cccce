#pragma once
// Finding the read offset at which a track gives an AccurateRip value that
// a log states: the track's sums at every offset within ±2940 frames of the
// one computed, each from the one before in constant time. Moving the
// window by a frame changes its sum of products by the frames entering and
// leaving it and by the sum of its words, so only the frames around the
// window's two ends need keeping. v1 sums slide exactly (modulo 2^32); v2
// sums do not (the high halves of the products change nonlinearly), but
// their sum modulo 2^32 - 1 does, which leaves only the few offsets whose
// v2 value can be the one sought; those are checked by a second pass.
#include <cstdint>
#include <utility>
#include <vector>

#include "ape/ripcheck/disc_layout.h"
#include "ape/ripcheck/rip_figures.h"

namespace ape {

constexpr int64_t kMaxSearchOffset = 5 * kSectorFrames;

// Keeps, in the pass of DiscChecksummer, the frames around each track's
// AccurateRip window at read offset `offset` that sliding it by up to
// `reach` frames either way needs (memory: 16 x reach bytes per track).
class ArEdgeRecorder {
 public:
  ArEdgeRecorder(const DiscLayout& layout, int64_t offset, int64_t reach = kMaxSearchOffset);
  // The disc's audio in order, as DiscChecksummer::Add takes it.
  void Add(const uint8_t* pcm, int64_t frames);

  // The read offsets within reach at which the track's v1 sum is `value`,
  // nearest to the recorder's offset first; `at` are the track's figures at
  // that offset.
  std::vector<int64_t> V1Offsets(size_t track, const TrackFigures& at, uint32_t value) const;
  // The read offsets at which the track's v2 sum can be `value`: every one
  // where it is, and a few where it is not (about one offset in 400 for a
  // 4-minute track); ArV2Checker tells them apart.
  std::vector<int64_t> V2Candidates(size_t track, const TrackFigures& at, uint32_t value) const;

 private:
  struct Edges {
    int64_t low = 0, high = 0;  // the disc frames where the window starts and ends
    std::vector<uint32_t> lowWords, highWords;  // frames [low - reach, low + reach), the same at high
  };
  template <typename Visit>
  void Slide(size_t track, const TrackFigures& at, uint64_t modulus, Visit visit) const;

  const DiscLayout& layout_;
  int64_t offset_;
  int64_t reach_;
  int64_t read_ = 0;
  std::vector<Edges> edges_;
};

// The exact v2 sums of given tracks at given read offsets, in a pass of
// their own over the disc's audio.
class ArV2Checker {
 public:
  struct Candidate {
    size_t track;
    int64_t offset;
  };
  ArV2Checker(const DiscLayout& layout, std::vector<Candidate> candidates);
  void Add(const uint8_t* pcm, int64_t frames);
  // The v2 sum of each candidate, in the order given.
  std::vector<uint32_t> Finish() const;

 private:
  struct Sum {
    int64_t begin, end;  // disc frames of the window
    int64_t start;       // disc frame of multiplier 1
    uint64_t halves = 0;
  };
  std::vector<Sum> sums_;
  int64_t read_ = 0;
};

}  // namespace ape
