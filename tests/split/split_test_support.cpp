/*
 * Joins decoded recordings into one album, splits it and reads the written tracks back into values
 * a test can compare. SetUp fills album_ and starts_ side by side, so the offsets in starts_ are
 * blocks of four bytes that Slice turns back into PCM. Split collects the reports, while ReadWav
 * and ApeTagOf read the results from disk.
 */
#include "tests/split/split_test_support.h"

#include <cstdio>

namespace split_test {

std::string CdTime(int32_t block) {
  // Rounds down to a whole frame: blocks 2690100 to 2690687 are all frame 4575, 61 seconds in, so
  // "01:01:00".
  const int32_t frames = block / kBlocksPerCdFrame;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 75 / 60, frames / 75 % 60, frames % 75);
  return text;
}

void RecordingAlbumTest::SetUp() {
  std::string error;
  for (const char* sample : {"loop_amen.flac", "loop_garzul.flac", "ambi_lunar_land.flac"}) {
    Bytes pcm = tag_test::RecordingPcm(sample, &error);
    ASSERT_FALSE(pcm.empty()) << error;
    // starts_ still holds only the earlier recordings here, so the third keeps its odd tail; 1000
    // blocks would be cut to 588.
    if (starts_.size() < 2) pcm.resize(pcm.size() / 4 / kBlocksPerCdFrame * kBlocksPerCdFrame * 4);
    starts_.push_back(static_cast<int32_t>(album_.size() / 4));
    album_.insert(album_.end(), pcm.begin(), pcm.end());
  }
  // With this closing entry, track i is Slice(starts_[i], starts_[i + 1]), the last one included.
  starts_.push_back(static_cast<int32_t>(album_.size() / 4));
}

Bytes RecordingAlbumTest::Slice(int32_t first, int32_t end) const {
  return Bytes(album_.begin() + first * 4, album_.begin() + end * 4);
}

Reported Split(const std::string& sheet, const ape::SplitOptions& options) {
  Reported r;
  r.result = ape::SplitAlbum(sheet, options, [&r](const ape::SplitTrackReport& t) { r.tracks.push_back(t); });
  return r;
}

namespace {

uint32_t Le32(const Bytes& b, size_t at) {
  // The top byte is widened before its shift, which could otherwise reach an int's sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

WavParts ReadWav(const std::string& path) {
  const Bytes file = ape::test::ReadFileBytes(path);
  WavParts parts;
  for (size_t at = 12; at + 8 <= file.size();) {
    const std::string id(file.begin() + at, file.begin() + at + 4);
    const size_t size = Le32(file, at + 4);
    const size_t body = at + 8;
    // Compared by subtraction, which cannot wrap because the loop has checked that body is within
    // the file.
    if (size > file.size() - body) {
      ADD_FAILURE() << path << ": the " << id << " chunk runs past the file's end";
      break;
    }
    if (id == "data") parts.pcm.assign(file.begin() + body, file.begin() + body + size);
    if (id == "LIST" && size >= 4 && std::string(file.begin() + body, file.begin() + body + 4) == "INFO") {
      for (size_t p = body + 4; p + 8 <= body + size;) {
        const size_t n = Le32(file, p + 4);
        // An empty item must stop here, since n - 1 below would wrap.
        if (n == 0 || n > body + size - (p + 8)) {
          ADD_FAILURE() << path << ": a LIST INFO item that is empty or runs past its chunk";
          break;
        }
        // The text without its terminating zero.
        parts.info[std::string(file.begin() + p, file.begin() + p + 4)] =
            std::string(file.begin() + p + 8, file.begin() + p + 8 + n - 1);
        p += 8 + n + n % 2;
      }
    }
    // Chunks are padded to even length: a 3-byte body advances by 4.
    at = body + size + size % 2;
  }
  return parts;
}

std::map<std::string, std::string> ApeTagOf(const std::string& path) {
  std::map<std::string, std::string> out;
  for (const tag_test::Item& item : tag_test::ReadItems(path))
    out[item.name] = std::string(item.value.begin(), item.value.end());
  return out;
}

}  // namespace split_test
