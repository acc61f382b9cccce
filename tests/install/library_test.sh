#!/bin/sh
# Installs the build tree into a scratch prefix and uses the library as a
# program outside the project would: the examples built with pkg-config
# alone (no include path into the source tree) and through the CMake
# package, then files of the current and the oldest layouts decoded
# through them byte for byte. The library exports only ape_* and carries
# its SONAME.
# Usage: library_test.sh BUILD_DIR SOURCE_DIR C_COMPILER [EXTRA_FLAGS]
#        (EXTRA_FLAGS: a sanitizer build's, which its programs need too)
set -eu
build="$1"
source="$2"
cc="$3"
extra="${4:-}"
scratch=$(mktemp -d "$build/Testing/library-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
unset LD_LIBRARY_PATH PKG_CONFIG_PATH
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
pcdir=$(dirname "$(find "$prefix" -name libape.pc)")
library=$(find "$prefix" -name 'libape.so.1' | head -1)
libdir=$(dirname "$library")

readelf -d "$library" | grep -q 'Library soname: \[libape.so.1\]'
exported=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' | sort)
declared=$(sed -n 's/.*APE_API[^(]*[ *]\(ape_[a-z0-9_]*\)(.*/\1/p' "$prefix"/include/ape/*.h | sort)
if [ -z "$declared" ] || [ "$exported" != "$declared" ]; then
  echo "libape.so.1 does not export exactly the functions its installed headers declare:" >&2
  printf '%s\n' "$exported" >"$scratch/exported"
  printf '%s\n' "$declared" >"$scratch/declared"
  diff "$scratch/declared" "$scratch/exported" >&2 || true
  exit 1
fi

mkdir "$scratch/work"
cd "$scratch/work"
cp "$source/examples/decode_to_wav.c" "$source/examples/encode_from_wav.c" .
for example in decode_to_wav encode_from_wav; do
  # shellcheck disable=SC2046
  # shellcheck disable=SC2086
  "$cc" -std=c99 -Wall -Wextra -Werror $extra -o "$example" "$example.c" \
    $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs libape)
done
export LD_LIBRARY_PATH="$libdir"

# A WAV file of our own with a chunk after its audio: 16-bit stereo, a
# second of a rising tone.
python3 - <<'PY'
import math, struct
rate, n = 44100, 44100
pcm = b"".join(struct.pack("<hh", int(8000 * math.sin(i * i * 1e-6)), int(6000 * math.sin(i * 0.01))) for i in range(n))
tail = b"LIST" + struct.pack("<I", 4) + b"INFO"
hdr = b"RIFF" + struct.pack("<I", 36 + len(pcm) + len(tail)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16)
open("in.wav", "wb").write(hdr + b"data" + struct.pack("<I", len(pcm)) + pcm + tail)
PY
./encode_from_wav in.wav in.ape 3000
./decode_to_wav in.ape back.wav
cmp in.wav back.wav
"$build/bin/apetool" decode -q in.ape -o tool.wav
cmp in.wav tool.wav

# Files of the older layouts, against the tool's decoding of them.
for file in legacy_3800_2000 legacy_3100_1000 legacy_3910_3000 enc_3950_5000_24b2c; do
  ./decode_to_wav "$source/fuzz/seeds/decode/$file.ape" "$file.wav"
  "$build/bin/apetool" decode -q "$source/fuzz/seeds/decode/$file.ape" -o "$file.tool.wav"
  cmp "$file.wav" "$file.tool.wav"
done

# A damaged frame of a legacy file: the whole length comes out, the frame
# is listed and the status is 2.
python3 - "$source/fuzz/seeds/decode/legacy_3800_2000.ape" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) * 3 // 4] ^= 0x10
open("bad.ape", "wb").write(data)
PY
status=0
./decode_to_wav bad.ape bad.wav 2>bad.err || status=$?
test "$status" = 2
grep -q 'frame 0 .* played as silence' bad.err
test "$(wc -c <bad.wav)" = "$(wc -c <legacy_3800_2000.wav)"

# The CMake package.
mkdir consumer
cat >consumer/CMakeLists.txt <<'CM'
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(Ape 1 REQUIRED)
add_executable(decode_to_wav ../decode_to_wav.c)
target_link_libraries(decode_to_wav PRIVATE Ape::ape)
CM
cmake -S consumer -B consumer/build -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build consumer/build >/dev/null
consumer/build/decode_to_wav in.ape cmake.wav
cmp in.wav cmake.wav
echo "the installed library works from $PWD"
