#!/usr/bin/env bash
# A short run of every fuzz target (about a minute in all, the targets side
# by side) so that a crash the seeds or a few thousand mutations reach fails
# the test command. Long runs: fuzz/run.sh SECONDS.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
work="$build/ci-work"
rm -rf "$work"
FUZZ_BUILD_DIR="$build" FUZZ_WORK="$work" FUZZ_SEEDS_ONLY=1 "$root/fuzz/run.sh" 12
