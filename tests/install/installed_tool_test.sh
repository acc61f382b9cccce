#!/bin/sh
# Installs the build tree into a scratch prefix inside the build folder and
# runs the installed apetool from an unrelated folder, without
# LD_LIBRARY_PATH: encode, verify, decode, play through the plug-in, and
# mux through the encoder library the plug-in loads.
set -eu
build="$1"
scratch=$(mktemp -d "$build/Testing/installed-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
unset LD_LIBRARY_PATH
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
tool="$scratch/prefix/bin/apetool"
mkdir "$scratch/work"
cd "$scratch/work"
# A small WAV file of our own: 16-bit stereo, a second of a rising tone.
python3 - <<'PY'
import math, struct
rate, n = 44100, 44100
pcm = b"".join(struct.pack("<hh", int(8000 * math.sin(i * i * 1e-6)), int(6000 * math.sin(i * 0.01))) for i in range(n))
hdr = b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16)
open("in.wav", "wb").write(hdr + b"data" + struct.pack("<I", len(pcm)) + pcm)
PY
"$tool" --version
"$tool" encode -q in.wav
"$tool" verify in.ape
"$tool" decode -q in.ape -o back.wav
cmp in.wav back.wav
"$tool" play in.ape
"$tool" play -q in.ape -o played.wav
"$tool" mux -q in.wav -o muxed.ape
"$tool" verify -q muxed.ape
test "$(ls "$scratch/prefix/bin")" = apetool
echo "installed apetool works from $PWD"
