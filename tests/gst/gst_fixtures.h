#pragma once
// Test files for the GStreamer plug-in: APE files of every version family,
// depth and channel count, with the PCM a decoder must give back.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/codec/codec_test_support.h"

namespace gst_test {

using Bytes = std::vector<uint8_t>;

struct FixtureKind {
  std::string name;
  int32_t version = 3990;
  int32_t level = 2000;
  int32_t bits = 16;
  int32_t channels = 2;
  int32_t rate = 44100;
  int32_t blocks = 20000;
  int32_t blocksPerFrame = 4096;  // honoured from 3980 on; older files imply theirs
};

struct Fixture {
  FixtureKind kind;
  std::string path;
  Bytes bytes;  // the file
  Bytes pcm;    // what it decodes to
  int32_t blockAlign = 0;
  int32_t blocksPerFrame = 0;
  // Each frame's first byte in the file, and one past the last frame.
  std::vector<uint64_t> frameOffsets;
};

// One good file of each version family: 3990 (our encoder's), 3950 and 3930
// (the older header), the legacy decoders' bands (3910 range-coded, 3800,
// 3600, 3100); 8-bit, 24-bit, mono among them.
std::vector<FixtureKind> VersionFamilies();

// Writes `kind` as `dir`/NAME.ape.
Fixture MakeFixture(const ape::test::TempDir& dir, const FixtureKind& kind);

// The same, in a folder that outlives the call (for the fixture tool).
Fixture MakeFixtureIn(const std::string& dir, const FixtureKind& kind);

}  // namespace gst_test
