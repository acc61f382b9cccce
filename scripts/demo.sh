#!/usr/bin/env bash
# Sets everything up, then runs the main job on a real recording: encode it to
# APE, inspect and verify the file, decode it back (byte for byte), play it
# through the plug-in module, and play one track of a CUE sheet over it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build"

tool="$root/build/bin/apetool"
out="$root/build/demo"
mkdir -p "$out"
sample=/usr/share/sonic-pi/samples/bass_voxy_c.flac

step() { printf '\n== %s\n' "$*"; }

step "a real recording, as WAV"
flac -d -s -f -o "$out/sample.wav" "$sample"
ls -l "$out/sample.wav"

step "apetool encode (level 3000)"
"$tool" encode -f "$out/sample.wav" "$out/sample.ape" --level 3000
ls -l "$out/sample.ape"

step "apetool info"
"$tool" info "$out/sample.ape"

step "apetool verify"
"$tool" verify "$out/sample.ape"

step "apetool decode, then compare with the original"
"$tool" decode -f "$out/sample.ape" "$out/decoded.wav"
cmp "$out/sample.wav" "$out/decoded.wav" && echo "identical to the input"

step "apetool play through the plug-in module"
"$tool" play -f "$out/sample.ape" -o "$out/played.wav"

step "a CUE sheet with two tracks over the file"
cat > "$out/sample.cue" <<'CUE'
PERFORMER "Sonic Pi"
TITLE "Demo"
FILE "sample.ape" WAVE
  TRACK 01 AUDIO
    TITLE "Opening"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Rest"
    INDEX 01 00:02:30
CUE
"$tool" cue "$out/sample.cue"

step "apetool tag: the album's tag, written in place"
"$tool" tag "$out/sample.ape" --set Artist="Sonic Pi" --set Album=Demo -l

step "apetool split: one tagged APE file per track"
"$tool" split -f "$out/sample.cue" --output-dir "$out/tracks"
"$tool" tag "$out/tracks/"*.ape

step "apetool decode --format flac: the album as FLAC, tags carried over"
"$tool" decode -f --format flac "$out/sample.ape" -o "$out/sample.flac"
flac -t -s "$out/sample.flac" && echo "flac -t: the FLAC file is sound"

step "apetool play 'sample.cue|2' (the second track)"
"$tool" play -f "$out/sample.cue|2" -o "$out/track2.wav"
ls -l "$out/track2.wav"

step "apetool mux: writing APE through the plug-in's output format"
"$tool" mux -f "$out/sample.wav" "$out/muxed.ape"
"$tool" decode -f "$out/muxed.ape" "$out/muxed.wav"
ls -l "$out/muxed.ape" "$out/muxed.wav"

printf '\nDemo files are in %s\n' "$out"
