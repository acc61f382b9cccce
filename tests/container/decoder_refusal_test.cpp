// Why the decoders refuse a header, in words, and nothing for a header
// they take.
#include <gtest/gtest.h>

#include "ape/container/ape_file_info.h"
#include "ape/factory/decoder_factory.h"

namespace {

// Checks the reason ape::DescribeDecoderRefusal gives for a header, where an empty string means
// that the decoder takes it. Each table row is a Header, which Refusal copies into an ApeFileInfo
// with a fixed frame size. Fields a row leaves out keep their defaults of two channels, 16 bits
// and frame checksums, so a refusal comes from what the row spells out.
struct Header {
  int32_t version;
  int32_t level;
  int32_t channels = 2;
  int32_t bits = 16;
  int32_t flags = 0x0002;  // frame checksums
};

std::string Refusal(const Header& h) {
  ape::ApeFileInfo info;
  info.version = h.version;
  info.compressionLevel = h.level;
  info.channels = h.channels;
  info.bitsPerSample = h.bits;
  info.formatFlags = h.flags;
  info.blocksPerFrame = 9216;
  return ape::DescribeDecoderRefusal(info);
}

TEST(DecoderRefusal, NamesWhatTheDecoderDoesNotKnow) {
  struct Case {
    Header header;
    std::string reason;
  };
  // The same level can pass or fail by version: 5000 is taken for 3990 but refused for 3930 and
  // 3800.
  const Case cases[] = {
      {{3990, 2000}, ""},
      {{3990, 5000}, ""},
      {{3930, 5000}, "compression level 5000 is not one the decoder of version 3930 files knows"},
      {{3990, 6000}, "compression level 6000 is not one the decoder of version 3990 files knows"},
      {{3800, 4000}, ""},
      {{3800, 5000}, "compression level 5000 is not one the decoder of version 3800 files knows"},
      {{3925, 2000}, "no decoder reads version 3925 files (they are read up to 3920 and from 3930 on)"},
      {{3895, 2000}, "no decoder reads version 3895 files"},
      {{3910, 2000, 2, 16, 0}, "version 3910 files without frame checksums are not decoded"},
      {{3990, 2000, 6}, "6 channels (1 or 2 are decoded)"},
      {{3990, 2000, 2, 32}, "32 bits per sample (8, 16 or 24 are decoded)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.header), c.reason) << c.header.version << " " << c.header.level;
}

}  // namespace
