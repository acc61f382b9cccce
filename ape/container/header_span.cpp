// The length of a file's header from its first bytes, for readers that get
// the file piece by piece (a stream, a demuxer in push mode).
#include "ape/container/header_span.h"

#include <cstring>

#include "ape/container/ape_file_info.h"

namespace ape {
namespace {
constexpr uint64_t kMaxJunkScan = 0x100000;

uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

HeaderSpan Need(uint64_t needed, uint64_t* bytes) {
  *bytes = needed;
  return HeaderSpan::NeedMore;
}
}  // namespace

HeaderSpan MeasureHeader(const uint8_t* data, size_t size, uint64_t* bytes) {
  // A leading ID3v2 tag, and the zero bytes after one without footer.
  uint64_t start = 0;
  if (size < 10) return Need(10, bytes);
  if (std::memcmp(data, "ID3", 3) == 0) {
    const uint32_t body = (uint32_t{data[6] & 0x7Fu} << 21) | (uint32_t{data[7] & 0x7Fu} << 14) |
                          (uint32_t{data[8] & 0x7Fu} << 7) | (data[9] & 0x7Fu);
    const bool footer = (data[5] & 0x10) != 0;
    start = uint64_t{body} + (footer ? 20 : 10);
    if (!footer) {
      while (start < size && data[start] == 0) ++start;
      if (start >= size) return Need(start + 4, bytes);
    }
  }
  // The magic, within the junk the reader scans.
  uint64_t magic = start;
  for (;; ++magic) {
    if (magic > start + kMaxJunkScan) return HeaderSpan::NotApe;
    if (magic + 4 > size) return Need(magic + 4, bytes);
    if (std::memcmp(data + magic, "MAC ", 4) == 0) break;
  }
  if (magic + 6 > size) return Need(magic + 6, bytes);
  const uint32_t version = Le16(data + magic + 4);
  if (version >= 3980) {
    if (magic + 52 > size) return Need(magic + 52, bytes);
    const uint8_t* d = data + magic;
    const uint64_t header = magic + Le32(d + 8);
    if (header + 24 > size) return Need(header + 24, bytes);
    const uint32_t flags = Le16(data + header + 2);
    uint64_t end = header + Le32(d + 12) + (Le32(d + 16) / 4) * 4;
    if ((flags & FormatFlag::CreateWavHeader) == 0) end += Le32(d + 20);
    *bytes = end;
    return HeaderSpan::Known;
  }
  if (magic + 32 > size) return Need(magic + 32, bytes);
  const uint8_t* h = data + magic;
  const uint32_t flags = Le16(h + 8);
  uint64_t at = magic + 32;
  if ((flags & FormatFlag::ExtraHeaderValue) != 0) at += 4;
  uint64_t elements = Le32(h + 24);
  if ((flags & FormatFlag::HasSeekElementCount) != 0) {
    if (at + 4 > size) return Need(at + 4, bytes);
    elements = Le32(data + at);
    at += 4;
  }
  if ((flags & FormatFlag::CreateWavHeader) == 0) at += Le32(h + 16);
  at += elements * (version <= 3800 ? 5 : 4);
  *bytes = at;
  return HeaderSpan::Known;
}

}  // namespace ape
