/*
 * Computes the checksums of a rip in one pass over its audio. The constructor turns the layout
 * into CRC spans and per-track windows; Add maps incoming frames to the shifted stream and hands
 * them in chunks to Process, which advances the spans and sums; Finish inverts and joins the CRCs
 * and reduces the sums. ProcessZeros fills the part that the read offset leaves without audio, at
 * the start in the constructor or at the end in Finish. Frames must come in order, since the CRCs
 * run on from chunk to chunk.
 */
#include "ape/ripcheck/rip_figures.h"

#include <algorithm>
#include <cstring>

#include "ape/common/crc32.h"
#include "ape/ripcheck/crc32_combine.h"

namespace ape {
namespace {

// The most frames Process may be given at once: nonZero_, nonZeroAt_ and the zero block are sized
// for it.
constexpr int64_t kChunkFrames = 4096;

inline uint32_t Word(const uint8_t* frame) {
  return static_cast<uint32_t>(frame[0]) | (static_cast<uint32_t>(frame[1]) << 8) |
         (static_cast<uint32_t>(frame[2]) << 16) | (static_cast<uint32_t>(frame[3]) << 24);
}

}  // namespace

ArWindow ArWindowOf(const DiscLayout& layout, size_t track) {
  const int64_t frames = layout.tracks[track].Frames();
  ArWindow w{0, frames};
  if (track == 0) w.first = kArFirstSkip;
  if (track + 1 == layout.tracks.size()) w.end = frames - kArLastSkip;
  // A first track of 2000 frames would give [2939, 2000); pinning the end makes the window empty
  // instead of negative.
  if (w.end < w.first) w.end = w.first;
  return w;
}

DiscChecksummer::DiscChecksummer(const DiscLayout& layout, int64_t offset) : layout_(layout), offset_(offset) {
  const int64_t total = layout.totalFrames;
  // The CTDB ranges count from the first track's start: the disc's frames N,
  // the first 10 sectors and the last 10 plus N modulo 10 sectors left out.
  const int64_t first = layout.tracks.empty() ? 0 : layout.tracks.front().start;
  const int64_t n = total - first;
  const int64_t ctdbBegin = first + kCtdbSkip;
  // What remains is a multiple of 5880 frames. With n = 20000, n modulo 5880 is 2360, so the range
  // ends 8240 frames early, at 11760, and covers 5880 frames; on a disc too short for both skips
  // it is empty.
  const int64_t ctdbEnd = std::max(ctdbBegin, first + n - (kCtdbSkip + n % kCtdbSkip));
  discCtdbFrames_ = ctdbEnd - ctdbBegin;

  const size_t count = layout.tracks.size();
  for (size_t i = 0; i < count; ++i) {
    const DiscTrack& t = layout.tracks[i];
    TrackState s;
    s.ar = ArWindowOf(layout, i);
    s.crc = SpanOf(t.start, t.end, false);
    s.crcNoNull = SpanOf(t.start, t.end, true);
    // The disc's skips cut the first and last tracks alone. The clamps leave a track shorter than
    // its skip with an empty span inside itself.
    const int64_t cb = i == 0 ? std::min(t.end, t.start + kCtdbSkip) : t.start;
    const int64_t ce = i + 1 == count ? std::max(cb, std::min(t.end, ctdbEnd)) : t.end;
    s.ctdb = SpanOf(cb, ce, false);
    s.ctdbFrames = ce - cb;
    tracks_.push_back(s);
  }

  // The whole audio's CRCs put together from its parts in order: what lies
  // before, between and after the tracks, and the tracks.
  int64_t at = 0;
  auto gap = [&](int64_t to) {
    if (to <= at) return;
    discParts_.push_back(SpanOf(at, to, false));
    discPartsNoNull_.push_back(SpanOf(at, to, true));
  };
  for (size_t i = 0; i < count; ++i) {
    gap(layout.tracks[i].start);
    discParts_.push_back(tracks_[i].crc);
    discPartsNoNull_.push_back(tracks_[i].crcNoNull);
    at = layout.tracks[i].end;
  }
  gap(total);
  if (layout.files.size() == 1) {
    files_.emplace_back(kWholeDisc, kWholeDisc);
  } else {
    for (const DiscFile& f : layout.files)
      files_.emplace_back(SpanOf(f.start, f.start + f.frames, false), SpanOf(f.start, f.start + f.frames, true));
  }
  // The CTDB disc CRC from the tracks' CTDB CRCs when the tracks cover its
  // range end to end, else a pass of its own.
  bool fromTracks = count >= 2 && spans_[tracks_[0].ctdb].begin == ctdbBegin &&
                    spans_[tracks_[count - 1].ctdb].end == ctdbEnd &&
                    spans_[tracks_[count - 1].ctdb].begin == layout.tracks[count - 1].start;
  // A last track of 3000 frames that ends the disc starts after ctdbEnd, so its clamped span fails
  // the test above; a gap between two tracks fails this one. Either way the range gets its own
  // span.
  for (size_t i = 0; fromTracks && i + 1 < count; ++i) fromTracks = layout.tracks[i].end == layout.tracks[i + 1].start;
  if (fromTracks) {
    for (size_t i = 0; i < count; ++i) discCtdbParts_.push_back(tracks_[i].ctdb);
  } else {
    discCtdbParts_.push_back(SpanOf(ctdbBegin, ctdbEnd, false));
  }

  nonZero_.resize(static_cast<size_t>(kChunkFrames) * 4);
  nonZeroAt_.resize(static_cast<size_t>(kChunkFrames) + 1);
  // A negative offset starts the rip before the audio: zeros.
  if (offset_ < 0) {
    // Comes last, as Process needs the spans, tracks and buffers ready. At offset -100, stream
    // frames 0 to 99 are zeros and audio frame 0 becomes frame 100; the minimum stops a larger
    // shift at the disc's end.
    ProcessZeros(0, std::min(-offset_, total));
  }
}

uint32_t DiscChecksummer::Joined(const std::vector<size_t>& parts) const {
  uint32_t crc = 0;  // of nothing
  // A span stores the running register; inverting it gives the finished CRC that combining needs.
  // An empty span adds the CRC 0 over 0 bytes, which changes nothing.
  for (size_t part : parts) crc = Crc32Combine(crc, ~spans_[part].crc, spans_[part].bytes);
  return crc;
}

// Gives back an equal span if there is one, so a file that holds just one whole track shares that
// track's CRC and its bytes are not gone over twice.
size_t DiscChecksummer::SpanOf(int64_t begin, int64_t end, bool noNull) {
  for (size_t i = 0; i < spans_.size(); ++i)
    if (spans_[i].begin == begin && spans_[i].end == end && spans_[i].noNull == noNull) return i;
  spans_.push_back({begin, end, noNull, 0xFFFFFFFFu, 0});
  return spans_.size() - 1;
}

void DiscChecksummer::Add(const uint8_t* pcm, int64_t frames) {
  // Frame p of the audio is frame p - offset of the shifted stream.
  const int64_t total = layout_.totalFrames;
  int64_t from = read_, to = read_ + frames;
  read_ = to;
  // At offset 100 the first 100 frames are dropped; at offset -100 the last 100 are.
  const int64_t lo = std::max(from, offset_), hi = std::min(to, offset_ + total);
  for (int64_t at = lo; at < hi;) {
    const int64_t n = std::min(kChunkFrames, hi - at);
    Process(at - offset_, pcm + (at - from) * 4, n);
    at += n;
  }
}

void DiscChecksummer::ProcessZeros(int64_t at, int64_t frames) {
  static const uint8_t kZeros[kChunkFrames * 4] = {};
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min(kChunkFrames, frames - done);
    Process(at + done, kZeros, n);
    done += n;
  }
}

void DiscChecksummer::Process(int64_t at, const uint8_t* pcm, int64_t frames) {
  shifted_ = std::max(shifted_, at + frames);
  const int64_t end = at + frames;

  // The chunk's nonzero samples, and where each frame's begin in them: each
  // sample is copied and kept by moving on only when it is not zero.
  size_t kept = 0;
  uint8_t* out = nonZero_.data();
  for (int64_t f = 0; f < frames; ++f) {
    nonZeroAt_[static_cast<size_t>(f)] = static_cast<uint32_t>(kept);
    const uint8_t* p = pcm + f * 4;
    out[kept] = p[0];
    out[kept + 1] = p[1];
    // A zero sample does not advance, so the next one overwrites it: for the frame 00 00 05 00, 05
    // 00 lands where 00 00 was and kept grows by 2.
    kept += (p[0] | p[1]) != 0 ? 2 : 0;
    out[kept] = p[2];
    out[kept + 1] = p[3];
    kept += (p[2] | p[3]) != 0 ? 2 : 0;
  }
  nonZeroAt_[static_cast<size_t>(frames)] = static_cast<uint32_t>(kept);

  for (Span& s : spans_) {
    const int64_t lo = std::max(s.begin, at), hi = std::min(s.end, end);
    if (lo >= hi) continue;
    if (s.noNull) {
      const uint32_t a = nonZeroAt_[static_cast<size_t>(lo - at)], b = nonZeroAt_[static_cast<size_t>(hi - at)];
      s.crc = Crc32Update(s.crc, nonZero_.data() + a, b - a);
      s.bytes += b - a;
    } else {
      s.crc = Crc32Update(s.crc, pcm + (lo - at) * 4, static_cast<size_t>(hi - lo) * 4);
      s.bytes += static_cast<uint64_t>(hi - lo) * 4;
    }
  }

  for (size_t i = 0; i < tracks_.size(); ++i) {
    const DiscTrack& t = layout_.tracks[i];
    if (t.end <= at || t.start >= end) continue;
    TrackState& s = tracks_[i];
    // Frames [lo, hi) of the track's AccurateRip window within the chunk.
    const int64_t lo = std::max(t.start + s.ar.first, at), hi = std::min(t.start + s.ar.end, end);
    if (lo < hi) {
      uint64_t low = 0, high = 0, words = 0;
      const uint8_t* p = pcm + (lo - at) * 4;
      // Multipliers count from the track's start, not the window's: the first track's first
      // counted frame has multiplier 2940.
      uint64_t multiplier = static_cast<uint64_t>(lo - t.start) + 1;
      for (int64_t k = lo; k < hi; ++k, p += 4, ++multiplier) {
        const uint64_t w = Word(p);
        const uint64_t product = w * multiplier;
        // The halves are summed in 64 bits and not reduced: a chunk adds less than 4096 x 2^32 =
        // 2^44 to each sum, and the offset search needs them modulo 2^32 - 1, which a 32-bit total
        // would have lost.
        low += product & 0xFFFFFFFFu;
        high += product >> 32;
        words += w;
      }
      s.lowSum += low;
      s.highSum += high;
      s.wordSum += words;
    }
    const int64_t f0 = t.start + kFrame450Start, f1 = f0 + kSectorFrames;
    if (f1 <= t.end) {
      const int64_t a = std::max(f0, at), b = std::min(f1, end);
      for (int64_t k = a; k < b; ++k)
        s.frame450 += Word(pcm + (k - at) * 4) * static_cast<uint32_t>(k - f0 + 1);
    }
  }
}

DiscFigures DiscChecksummer::Finish() {
  // A positive offset runs the rip past the end of the audio: zeros.
  const int64_t total = layout_.totalFrames;
  // At offset 100 Add stops 100 frames short of the total, and the spans and sums still have to
  // take those in.
  if (shifted_ < total) ProcessZeros(shifted_, total - shifted_);
  DiscFigures d;
  d.offset = offset_;
  d.crc32 = Joined(discParts_);
  d.crc32NoNull = Joined(discPartsNoNull_);
  d.ctdb = Joined(discCtdbParts_);
  d.ctdbFrames = discCtdbFrames_;
  for (const auto& [crc, noNull] : files_) {
    if (crc == kWholeDisc) {
      d.files.push_back({d.crc32, d.crc32NoNull});
    } else {
      d.files.push_back({~spans_[crc].crc, ~spans_[noNull].crc});
    }
  }
  for (size_t i = 0; i < tracks_.size(); ++i) {
    const TrackState& s = tracks_[i];
    TrackFigures f;
    // The word 0x80000000 with multiplier 3 gives 0x180000000, low half 0x80000000 and high half
    // 1, so it adds 0x80000000 to v1 and 0x80000001 to v2.
    f.arV1 = static_cast<uint32_t>(s.lowSum);
    f.arV2 = static_cast<uint32_t>(s.lowSum + s.highSum);
    f.arFrames = s.ar.Frames();
    f.arWordSum = s.wordSum;
    f.arHalvesSum = s.lowSum + s.highSum;
    f.hasFrame450 = layout_.tracks[i].Frames() >= kFrame450Start + kSectorFrames;
    f.frame450 = f.hasFrame450 ? s.frame450 : 0;
    f.crc32 = ~spans_[s.crc].crc;
    f.crc32NoNull = ~spans_[s.crcNoNull].crc;
    f.ctdb = ~spans_[s.ctdb].crc;
    f.ctdbFrames = s.ctdbFrames;
    d.tracks.push_back(f);
  }
  return d;
}

DiscFigures ComputeDiscFigures(const DiscLayout& layout, const uint8_t* pcm, int64_t offset) {
  DiscChecksummer sums(layout, offset);
  sums.Add(pcm, layout.totalFrames);
  return sums.Finish();
}

}  // namespace ape
