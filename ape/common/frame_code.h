#pragma once
#include <cstdint>

namespace ape {

// Bits of a frame's FrameCode word.
namespace FrameCode {
enum : int32_t {
  FirstSilent = 1,
  SecondSilent = 2,
  SameChannels = 4,
};
}  // namespace FrameCode

}  // namespace ape
