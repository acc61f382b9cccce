// Registration tables and lookups of codecs and formats.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/codec.h"
#include "framework/format.h"

namespace {

int Decode(AVCodecContext*, void*, int* size, const uint8_t*, int n) {
  *size = 0;
  return n;
}
int Encode(AVCodecContext*, uint8_t*, int, void*) { return 0; }

// Counts by address, not by name, how often an item hangs in a registration chain: 0 is absent, 1
// is correct, 2 or more is a duplicate. It relies on the chain ending in null; an entry linked to
// itself would keep it looping.
template <class T>
int CountInChain(T* first, T* item) {
  int n = 0;
  for (T* p = first; p != nullptr; p = p->next) n += p == item;
  return n;
}

TEST(Registry, CodecsAreFoundByIdAndDirectionInRegistrationOrder) {
  // The tables link these objects through their own next field and hand out their addresses, so
  // they are static and outlive the test body.
  static AVCodec decoderA = {"reg-dec-a", CODEC_TYPE_AUDIO, 0x7001, 0, nullptr, nullptr,
                             nullptr,     Decode,           0,      nullptr};
  static AVCodec encoderB = {"reg-enc-b", CODEC_TYPE_AUDIO, 0x7001, 0, nullptr, Encode,
                             nullptr,     nullptr,          0,      nullptr};
  // Has the same identifier and direction as decoderA. The lookup must still give decoderA, since
  // it was registered first.
  static AVCodec decoderC = {"reg-dec-c", CODEC_TYPE_AUDIO, 0x7001, 0, nullptr, nullptr,
                             nullptr,     Decode,           0,      nullptr};
  register_avcodec(&decoderA);
  register_avcodec(&encoderB);
  register_avcodec(&decoderC);
  register_avcodec(&decoderA);  // again: still once in the table

  EXPECT_EQ(codec_find_decoder(0x7001), &decoderA);
  EXPECT_EQ(codec_find_encoder(0x7001), &encoderB);
  EXPECT_EQ(codec_find_encoder_by_name("reg-enc-b"), &encoderB);
  EXPECT_EQ(codec_find_encoder_by_name("reg-dec-a"), nullptr);  // not an encoder
  EXPECT_EQ(codec_find_decoder(0x7002), nullptr);
  EXPECT_EQ(CountInChain(codec_first(), &decoderA), 1);
  EXPECT_EQ(CountInChain(codec_first(), &decoderC), 1);
  // The whole 32-bit range is an identifier, also with the top bit set.
  static AVCodec high = {"reg-high", CODEC_TYPE_AUDIO, 0xA0000001u, 0, nullptr, nullptr,
                         nullptr,    Decode,           0,           nullptr};
  register_avcodec(&high);
  EXPECT_EQ(codec_find_decoder(0xA0000001u), &high);
}

TEST(Registry, FormatsAreFoundByExactName) {
  static AVInputFormat input = {"reg-in", "input", 0, nullptr, nullptr, nullptr, nullptr,
                                nullptr,  nullptr, 0, nullptr, nullptr, nullptr, nullptr};
  static AVOutputFormat output = {"reg-out", "output", nullptr, nullptr, 0,      0,
                                  0,         nullptr,  nullptr, nullptr, 0, nullptr};
  register_input_format(&input);
  // The second registration must leave the chain as it was; the count of 1 below checks that.
  register_input_format(&input);
  register_output_format(&output);
  EXPECT_EQ(find_input_format("reg-in"), &input);
  EXPECT_EQ(find_input_format("REG-IN"), nullptr);
  // Inputs and outputs are looked up separately: an output's name finds nothing among the inputs.
  EXPECT_EQ(find_input_format("reg-out"), nullptr);
  EXPECT_EQ(find_output_format("reg-out"), &output);
  EXPECT_EQ(find_output_format(nullptr), nullptr);
  EXPECT_EQ(CountInChain(input_format_first(), &input), 1);
  EXPECT_EQ(CountInChain(output_format_first(), &output), 1);
}

}  // namespace
