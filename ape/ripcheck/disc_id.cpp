/*
 * Reduces a track layout to sector numbers and derives the lookup ids from those. TocOfLayout
 * comes first, counting from the first track's start and dividing sample frames into sectors;
 * DiscIdsOfToc then needs nothing but that table. The AccurateRip and freedb ids are built from
 * sums over the track starts and the end, while the CTDB id is a SHA-1 over the same positions as
 * padded hex text.
 */
#include "ape/ripcheck/disc_id.h"

#include <algorithm>
#include <cstdio>

#include "ape/ripcheck/sha1.h"

namespace ape {
namespace {

std::string Hex8(uint32_t value, bool upper) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%08X" : "%08x", static_cast<unsigned>(value));
  return text;
}

// Base64 with the characters that cannot stand in a URL replaced, as CTDB
// writes its TOC ids: "+" -> ".", "/" -> "_", "=" -> "-".
std::string UrlBase64(const uint8_t* data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
  std::string out;
  // Missing bytes of the last group count as zero and show as "-". A 20-byte digest makes six full
  // groups and one of two bytes: 28 characters, the last one "-".
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t b0 = data[i];
    const uint32_t b1 = i + 1 < size ? data[i + 1] : 0;
    const uint32_t b2 = i + 2 < size ? data[i + 2] : 0;
    const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < size ? kDigits[(group >> 6) & 63] : '-';
    out += i + 2 < size ? kDigits[group & 63] : '-';
  }
  return out;
}

uint32_t DigitSum(int64_t n) {
  uint32_t sum = 0;
  for (; n > 0; n /= 10) sum += static_cast<uint32_t>(n % 10);
  return sum;
}

}  // namespace

DiscToc TocOfLayout(const DiscLayout& layout) {
  DiscToc toc;
  if (layout.tracks.empty()) return toc;
  const int64_t first = layout.tracks.front().start;
  for (const DiscTrack& t : layout.tracks) {
    toc.starts.push_back((t.start - first) / kSectorFrames);
    if ((t.start - first) % kSectorFrames != 0) toc.sectorAligned = false;
  }
  const int64_t frames = layout.totalFrames - first;
  // Rounds up, so one frame beyond ten whole sectors gives an end of 11.
  toc.end = (frames + kSectorFrames - 1) / kSectorFrames;
  if (frames % kSectorFrames != 0) toc.sectorAligned = false;
  return toc;
}

DiscIds DiscIdsOfToc(const DiscToc& toc) {
  DiscIds ids;
  const size_t n = toc.starts.size();
  uint32_t id1 = 0, id2 = 0, digits = 0;
  for (size_t k = 0; k < n; ++k) {
    const int64_t sector = toc.starts[k];
    id1 += static_cast<uint32_t>(sector);
    // A start at sector 0 counts as 1, as it would otherwise add nothing; each start is weighted
    // by its place in the list, from 1.
    id2 += static_cast<uint32_t>(std::max<int64_t>(sector, 1)) * static_cast<uint32_t>(k + 1);
    // freedb counts in seconds from the start of the disc's 2-second lead-in.
    digits += DigitSum((sector + 150) / 75);
  }
  id1 += static_cast<uint32_t>(toc.end);
  id2 += static_cast<uint32_t>(toc.end) * static_cast<uint32_t>(n + 1);
  const int64_t firstSecond = n > 0 ? (toc.starts[0] + 150) / 75 : 0;
  const int64_t seconds = (toc.end + 150) / 75 - firstSecond;
  // Digit sum in the top byte, playing time in the middle 16 bits, track count in the lowest byte.
  // Starts 0 and 15000 with end 30000 fall at seconds 2, 202 and 402: the digits add up to 2 + 4 =
  // 6, the time is 400 (0x190), and the id is 06019002.
  ids.freedb = ((digits % 255) << 24) | (static_cast<uint32_t>(seconds & 0xFFFF) << 8) | static_cast<uint32_t>(n & 0xFF);
  ids.accurateRip1 = id1;
  ids.accurateRip2 = id2;
  char count[16];
  std::snprintf(count, sizeof count, "%03u", static_cast<unsigned>(n));
  ids.accurateRipId = std::string(count) + "-" + Hex8(id1, true) + "-" + Hex8(id2, true) + "-" + Hex8(ids.freedb, true);
  ids.accurateRipFile = "dBAR-" + std::string(count) + "-" + Hex8(id1, false) + "-" + Hex8(id2, false) + "-" +
                        Hex8(ids.freedb, false) + ".bin";

  std::string text;
  const int64_t start1 = n > 0 ? toc.starts[0] : 0;
  // The first start is left out because it is the zero point of the others.
  for (size_t k = 1; k < n; ++k) text += Hex8(static_cast<uint32_t>(toc.starts[k] - start1), true);
  text += Hex8(static_cast<uint32_t>(toc.end - start1), true);
  // Pads to 100 fields of eight digits; the maximum keeps a longer text from being cut.
  text.resize(std::max<size_t>(text.size(), 800), '0');
  const Sha1Digest digest = Sha1(text);
  ids.ctdbTocId = UrlBase64(digest.data(), digest.size());
  return ids;
}

}  // namespace ape
