#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the unit and end-to-end
# tests, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

# The tests' scratch files go into the build folder rather than /tmp, and
# every test removes what it made: anything left there after a stage is a
# fault of that stage.
export TMPDIR="$root/build/test-tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
left_nothing() {
  if [ -n "$(ls -A "$TMPDIR")" ]; then
    echo "test: $1 left files behind in $TMPDIR:" >&2
    ls -A "$TMPDIR" | head -20 >&2
    exit 1
  fi
}

"$root/scripts/setup.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j"$jobs")
left_nothing "the tests"

"$root/scripts/setup.sh" "$root/build-asan" -DAPE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j"$jobs")
left_nothing "the sanitizer tests"

for extra in "$root"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra")"
  bash "$extra"
  left_nothing "$(basename "$extra")"
done
