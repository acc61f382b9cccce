#!/usr/bin/env bash
# The tests of files past 4 GiB (CTest label "large"), on the plain build:
# APE files of more than 4 GiB made from noise, decoded back and compared
# by hash. They need 9 GiB free where the tests keep their files (TMPDIR)
# and take about 5 minutes; with less space they fail, saying so.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
(cd "$root/build" && APE_LARGE_TESTS=1 ctest --output-on-failure -L large)
