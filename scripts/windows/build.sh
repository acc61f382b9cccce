#!/usr/bin/env bash
# Cross-builds everything for 32-bit Windows with mingw-w64: apeplugin.dll,
# MACDll.dll, framework.dll, apetool.exe and the test programs, into
# BUILD_DIR/bin (default build-win32/).
# Usage: scripts/windows/build.sh [BUILD_DIR [extra cmake args...]]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-win32}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
