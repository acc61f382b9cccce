#!/usr/bin/env bash
# The Windows part of the test suite: installs the mingw-w64 cross compiler
# and wine when missing, cross-builds into build-win32/ and runs the tests
# and apetool.exe round trips under wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
# wine runs 32-bit Windows programs on x86 machines only.
case "$(dpkg --print-architecture 2>/dev/null || uname -m)" in
  amd64 | i386 | x86_64 | i686) ;;
  *)
    echo "windows tests: skipped, wine needs an x86 machine" >&2
    exit 0
    ;;
esac
"$root/scripts/windows/setup.sh"
"$root/scripts/windows/build.sh" "$root/build-win32"
"$root/scripts/windows/run_tests.sh" "$root/build-win32"
