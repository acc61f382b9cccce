#pragma once
#include <cstdint>

namespace ape {

// Status values of the APE library. Operations return a signed 32-bit status:
// 0 for success, -1 for a generic failure, otherwise one of these codes.
namespace ErrorCode {
enum : int32_t {
  Success = 0,
  Undefined = -1,
  InvalidParameter = 87,
  ReadFailed = 1000,
  WriteFailed = 1001,
  InvalidInputFile = 1002,
  InvalidChecksum = 1009,
  MissingSource = 1011,
  InsufficientMemory = 2000,
  BadParameter = 5000,
};
}  // namespace ErrorCode

}  // namespace ape
