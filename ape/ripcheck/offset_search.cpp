/*
 * Finds the read offsets at which a track would give a stated AccurateRip value without summing
 * the whole track again for each. ArEdgeRecorder keeps the words around both edges of each track's
 * window while the audio streams past, and Slide() then moves the known sums one frame at a time.
 * V1Offsets() gets exact matches from this, V2Candidates() only possible ones. ArV2Checker
 * computes the v2 sums of given candidates in a further pass over the audio. Both classes need the
 * stream in order and without holes, since they count positions themselves.
 */
#include "ape/ripcheck/offset_search.h"

#include <algorithm>
#include <cstdlib>

namespace ape {
namespace {

constexpr uint64_t kModulus2 = 0xFFFFFFFFull;  // 2^32 - 1

// The bytes 34 12 78 56 give 0x56781234: the first sample fills the low half.
inline uint32_t Word(const uint8_t* frame) {
  return static_cast<uint32_t>(frame[0]) | (static_cast<uint32_t>(frame[1]) << 8) |
         (static_cast<uint32_t>(frame[2]) << 16) | (static_cast<uint32_t>(frame[3]) << 24);
}

// Arithmetic modulo 2^32 (modulus 0) or modulo 2^32 - 1.
struct Ring {
  uint64_t m;
  uint64_t Reduce(uint64_t x) const { return m == 0 ? (x & 0xFFFFFFFFu) : x % m; }
  uint64_t Add(uint64_t a, uint64_t b) const { return Reduce(a + b); }
  // Adding m before subtracting keeps the result from going below zero as long as b is at most m.
  // A raw word of 0xFFFFFFFF equals m and so still works.
  uint64_t Sub(uint64_t a, uint64_t b) const { return m == 0 ? ((a - b) & 0xFFFFFFFFu) : (a + m - b) % m; }
  // b < 2^31 and x < 2^32: the product fits in 64 bits.
  uint64_t Mul(uint64_t b, uint64_t x) const { return Reduce(Reduce(b) * x); }
};

// Equal distances put the smaller offset first: around 0, the offsets 12, 6, -6 become -6, 6, 12.
void SortByDistance(std::vector<int64_t>* offsets, int64_t from) {
  std::stable_sort(offsets->begin(), offsets->end(), [from](int64_t a, int64_t b) {
    const int64_t da = std::llabs(a - from), db = std::llabs(b - from);
    return da != db ? da < db : a < b;
  });
}

}  // namespace

ArEdgeRecorder::ArEdgeRecorder(const DiscLayout& layout, int64_t offset, int64_t reach)
    : layout_(layout), offset_(offset), reach_(reach) {
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    const ArWindow w = ArWindowOf(layout, i);
    Edges e;
    e.low = layout.tracks[i].start + offset + w.first;
    e.high = layout.tracks[i].start + offset + w.end;
    // Slots start as zero, so positions outside the stream count as silence.
    e.lowWords.assign(static_cast<size_t>(2 * reach), 0);
    e.highWords.assign(static_cast<size_t>(2 * reach), 0);
    edges_.push_back(std::move(e));
  }
}

void ArEdgeRecorder::Add(const uint8_t* pcm, int64_t frames) {
  const int64_t from = read_, to = read_ + frames;
  read_ = to;
  auto keep = [&](int64_t centre, std::vector<uint32_t>* words) {
    // Keeps the overlap of this block with the edge's surroundings. For a block 1000 to 1500,
    // centre 1400 and reach 200, frames 1200 to 1499 go to slots 0 to 299.
    const int64_t lo = std::max(from, centre - reach_), hi = std::min(to, centre + reach_);
    for (int64_t p = lo; p < hi; ++p) (*words)[static_cast<size_t>(p - (centre - reach_))] = Word(pcm + (p - from) * 4);
  };
  for (Edges& e : edges_) {
    keep(e.low, &e.lowWords);
    keep(e.high, &e.highWords);
  }
}

// Calls visit(offset, sum) for every read offset within reach, the sum being
// the track's sum of products at that offset modulo 2^32 (modulus 0) or
// modulo 2^32 - 1.
template <typename Visit>
void ArEdgeRecorder::Slide(size_t track, const TrackFigures& at, uint64_t modulus, Visit visit) const {
  const ArWindow w = ArWindowOf(layout_, track);
  const Edges& e = edges_[track];
  const Ring r{modulus};
  const auto a = static_cast<uint64_t>(w.first), b = static_cast<uint64_t>(w.end);
  // Modulo 2^32 - 1 the halves' sum equals the sum of products, because 2^32 leaves 1: the product
  // 2^32 + 5 has halves 5 and 1, and its remainder is 6 as well. The figures in `at` must be those
  // taken at offset_.
  const uint64_t v0 = modulus == 0 ? at.arV1 : at.arHalvesSum % modulus;
  const uint64_t s0 = r.Reduce(at.arWordSum);
  visit(offset_, v0);
  // Frame k of the edge buffers is the disc frame edge - reach + k.
  uint64_t v = v0, s = s0;
  for (int64_t d = 0; d < reach_; ++d) {
    const uint64_t leaving = e.lowWords[static_cast<size_t>(reach_ + d)];
    const uint64_t entering = e.highWords[static_cast<size_t>(reach_ + d)];
    s = r.Add(r.Sub(s, leaving), entering);
    // One frame later, each word that stays has a multiplier smaller by one, hence the subtraction
    // of the new s. With a = 0, b = 2 and words 3, 5, 7: v = 13 and s = 8 become s = 12 and v = 13
    // - 3 + 21 - 12 = 19, which is 5 * 1 + 7 * 2.
    v = r.Sub(r.Add(r.Sub(v, r.Mul(a + 1, leaving)), r.Mul(b + 1, entering)), s);
    visit(offset_ + d + 1, v);
  }
  v = v0;
  s = s0;
  for (int64_t d = 0; d > -reach_; --d) {
    const uint64_t entering = e.lowWords[static_cast<size_t>(reach_ + d - 1)];
    const uint64_t leaving = e.highWords[static_cast<size_t>(reach_ + d - 1)];
    s = r.Sub(r.Add(s, entering), leaving);
    // The mirror step: words that stay gain one in their multiplier, so the new s is added. It
    // must be updated before v here too.
    v = r.Add(r.Sub(r.Add(v, r.Mul(a, entering)), r.Mul(b, leaving)), s);
    visit(offset_ + d - 1, v);
  }
}

std::vector<int64_t> ArEdgeRecorder::V1Offsets(size_t track, const TrackFigures& at, uint32_t value) const {
  std::vector<int64_t> found;
  // An empty window sums to zero at every offset and would match a stated zero everywhere.
  if (ArWindowOf(layout_, track).Frames() <= 0) return found;
  Slide(track, at, 0, [&](int64_t offset, uint64_t v1) {
    if (v1 == value) found.push_back(offset);
  });
  SortByDistance(&found, offset_);
  return found;
}

std::vector<int64_t> ArEdgeRecorder::V2Candidates(size_t track, const TrackFigures& at, uint32_t value) const {
  std::vector<int64_t> found;
  const ArWindow w = ArWindowOf(layout_, track);
  if (w.Frames() <= 0) return found;
  // The v2 sum T (low plus high halves, not reduced) is at most
  // (2^32 - 1 + i) for each frame i counted; T = value + k * 2^32 with
  // 0 <= k <= kMax, and T = P modulo 2^32 - 1 for the sum of products P, so
  // k = P - value modulo 2^32 - 1 must not exceed kMax.
  const auto count = static_cast<uint64_t>(w.Frames());
  const uint64_t indexSum = (static_cast<uint64_t>(w.first) + static_cast<uint64_t>(w.end - 1)) * count / 2;
  const uint64_t kMax = (count * kModulus2 + indexSum) >> 32;
  const uint64_t target = value % kModulus2;
  Slide(track, at, kModulus2, [&](int64_t offset, uint64_t p) {
    // A small k is necessary but not sufficient, so wrong offsets can pass. For ten million frames
    // kMax is about ten million, which lets through roughly one arbitrary remainder in 430. Adding
    // the modulus first avoids unsigned wraparound.
    const uint64_t k = (p + kModulus2 - target) % kModulus2;
    if (k <= kMax) found.push_back(offset);
  });
  SortByDistance(&found, offset_);
  return found;
}

ArV2Checker::ArV2Checker(const DiscLayout& layout, std::vector<Candidate> candidates) {
  for (const Candidate& c : candidates) {
    const ArWindow w = ArWindowOf(layout, c.track);
    const int64_t start = layout.tracks[c.track].start + c.offset;
    // One sum per candidate, in the order given; Finish() returns them in that order.
    sums_.push_back({start + w.first, start + w.end, start, 0});
  }
}

void ArV2Checker::Add(const uint8_t* pcm, int64_t frames) {
  const int64_t from = read_, to = read_ + frames;
  read_ = to;
  for (Sum& s : sums_) {
    const int64_t lo = std::max(from, s.begin), hi = std::min(to, s.end);
    uint64_t halves = 0;
    for (int64_t p = lo; p < hi; ++p) {
      // The multiplier counts from the track's start, not from the window's, which is why start is
      // kept beside begin.
      const uint64_t product = static_cast<uint64_t>(Word(pcm + (p - from) * 4)) * static_cast<uint64_t>(p - s.start + 1);
      halves += (product & 0xFFFFFFFFu) + (product >> 32);
    }
    s.halves += halves;
  }
}

std::vector<uint32_t> ArV2Checker::Finish() const {
  std::vector<uint32_t> out;
  // The total is kept in 64 bits and cut to its low 32 only here, which gives the v2 value.
  for (const Sum& s : sums_) out.push_back(static_cast<uint32_t>(s.halves));
  return out;
}

}  // namespace ape
