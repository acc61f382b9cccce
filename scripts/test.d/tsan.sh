#!/usr/bin/env bash
# Decoders and CUE loads on many threads under ThreadSanitizer, in its own
# build directory (build-tsan/); and the public library's decoder and
# encoder on several threads.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-tsan"
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_reliability_threads test_api apeplugin >"$build/tsan-build.log" 2>&1 || {
  tail -n 40 "$build/tsan-build.log" >&2
  exit 1
}
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$build/bin/test_reliability_threads"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$build/bin/test_api" \
  --gtest_filter='*threads*:Encoder.*'
