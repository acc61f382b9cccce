#!/usr/bin/env bash
# The Windows part of the test suite: installs the mingw-w64 cross compiler
# and wine when missing, cross-builds into build-win32/ and runs the tests
# and apetool.exe round trips under wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/scripts/windows/setup.sh"
"$root/scripts/windows/build.sh" "$root/build-win32"
"$root/scripts/windows/run_tests.sh" "$root/build-win32"
