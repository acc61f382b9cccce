#!/usr/bin/env bash
# Installs what the build needs (Debian packages) and builds the project.
# Usage: scripts/setup.sh [BUILD_DIR [extra cmake args...]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(cmake g++ make libgtest-dev libgmock-dev googletest libbenchmark-dev flex bison clang flac sonic-pi-samples
          libflac-dev libsndfile1-dev libwavpack-dev pkg-config sox wavpack
          libclang-rt-14-dev python3 libcli11-dev nlohmann-json3-dev
          libebur128-dev python3-numpy man-db groff-base
          libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base
          gstreamer1.0-plugins-base-apps python3-gst-1.0)
# GStreamer: core and base only. Never add gstreamer1.0-plugins-good, -bad,
# -ugly or gstreamer1.0-libav: they carry other programs' readers of APE
# files and tags.
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
fi

build="${1:-$root/build}"
shift || true
mkdir -p "$build"
echo "setup: building in $build" >&2
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" &&
       cmake --build "$build" -j"$(nproc)"; } >"$build/build.log" 2>&1; then
  tail -60 "$build/build.log" >&2
  echo "setup: the build failed (full log: $build/build.log)" >&2
  exit 1
fi
grep -E "warning:" "$build/build.log" >&2 || true
