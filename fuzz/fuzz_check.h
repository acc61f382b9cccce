#pragma once
// A property every input must keep: a broken one stops the fuzzer, which
// keeps the input that broke it.

namespace fuzz {

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace fuzz
