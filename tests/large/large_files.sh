#!/usr/bin/env bash
# Files past 4 GiB, end to end: noise that does not compress is made on the
# fly into a pipe and encoded into APE files larger than 4 GiB, which are
# verified, measured, decoded back byte for byte (compared by streaming
# hashes, no copies kept) and decoded in part from their ends, through
# apetool and through the plug-in. One large file exists at a time (with
# the encoder's scratch file beside it while it is written); everything is
# removed at the end, also on failure.
#
# Usage: large_files.sh BIN_DIR      (run by CTest with the label "large")
# It runs only when APE_LARGE_TESTS=1 (scripts/test.d/large.sh sets it) and
# skips (status 77) otherwise: it writes about 10 GB and takes minutes.
set -euo pipefail
if [ "${APE_LARGE_TESTS:-0}" != 1 ]; then
  echo "large files: skipped (set APE_LARGE_TESTS=1 to run)"
  exit 77
fi
bin="$1"
tool="$bin/apetool"
noise="$bin/noise_source"
work="$(mktemp -d "${TMPDIR:-/tmp}/large_files.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# The largest file and its scratch file, with room to spare.
needed=$((12 * 1024 * 1024 * 1024))
free=$(($(df -Pk . | awk 'NR == 2 { print $4 }') * 1024))
if [ "$free" -lt "$needed" ]; then
  echo "large files: $((free >> 30)) GiB free in $work, $((needed >> 30)) GiB needed" >&2
  exit 1
fi

fail() {
  echo "large files: $*" >&2
  exit 1
}
hash_of() { sha1sum | cut -d' ' -f1; }
json() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"; }
size_of() { stat -c %s "$1"; }
step() { echo "large files: $* ($(date +%T))"; }

FOUR_GIB=$((1 << 32))

# --- 1: an RF64 stream of 16-bit stereo, a chunk after its samples --------
# 4 GiB + 64 MiB of samples: 1,090,519,040 blocks, 24,728 s at 44.1 kHz.
bytes=$((FOUR_GIB + (64 << 20)))
blocks=$((bytes / 4))
step "RF64 stream, $bytes bytes of samples"
expected=$("$noise" wav rf64 16 2 44100 $bytes | hash_of)
"$noise" wav rf64 16 2 44100 $bytes | "$tool" encode -q --level 1000 - -o big.ape
ape_bytes=$(size_of big.ape)
[ "$ape_bytes" -gt "$FOUR_GIB" ] || fail "the APE file has $ape_bytes bytes, not more than 4 GiB"

step "verify"
"$tool" verify -q big.ape || fail "verify failed"

step "info"
"$tool" info --json big.ape > info.json
[ "$(json info.json "d['totalBlocks']")" = "$blocks" ] || fail "info: total blocks $(json info.json "d['totalBlocks']"), not $blocks"
[ "$(json info.json "d['apeTotalBytes']")" = "$ape_bytes" ] || fail "info: APE total bytes are not $ape_bytes"
[ "$(json info.json "d['wavDataBytes']")" = "$bytes" ] || fail "info: WAV data bytes are not $bytes"
[ "$(json info.json "d['wavHeaderBytes']")" = 80 ] || fail "info: the stored RF64 header is not 80 bytes"
[ "$(json info.json "d['wavTerminatingBytes']")" = 14 ] || fail "info: the chunk after the samples is not kept"
[ "$(json info.json "d['lengthMs']")" = "$((blocks * 1000 / 44100))" ] || fail "info: wrong length"

step "decode, whole"
[ "$("$tool" decode -q big.ape -o - | hash_of)" = "$expected" ] || fail "the decoded file differs from the RF64 stream"

step "decode, the last second"
# A part is a WAV file of its own: the canonical header, then the samples.
"$tool" decode -q --skip -0:01 big.ape -o - | tail -c +45 | hash_of > part.sum
[ "$(cat part.sum)" = "$("$noise" pcm $((bytes - 44100 * 4)) $((44100 * 4)) | hash_of)" ] ||
  fail "the last second decoded with --skip differs"

step "the plug-in, the last two seconds"
seconds=$((blocks / 44100))
from=$(((seconds - 2) * 44100))
"$tool" play -q --seek $((seconds - 2)) big.ape -o - | tail -c +45 | hash_of > played.sum
[ "$(cat played.sum)" = "$("$noise" pcm $((from * 4)) $(((blocks - from) * 4)) | hash_of)" ] ||
  fail "what the plug-in plays from $((seconds - 2)) s differs"

step "a CUE track at the end, decoded and played"
start=$(((seconds - 2) * 44100))
printf 'FILE "big.ape" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 %d:%02d:00\n' \
  $(((seconds - 2) / 60)) $(((seconds - 2) % 60)) > album.cue
track=$("$noise" pcm $((start * 4)) $(((blocks - start) * 4)) | hash_of)
[ "$("$tool" decode -q 'album.cue|2' -o - | tail -c +45 | hash_of)" = "$track" ] || fail "decode of track 2 differs"
[ "$("$tool" play -q 'album.cue|2' -o - | tail -c +45 | hash_of)" = "$track" ] || fail "play of track 2 differs"

step "tag edit"
"$tool" tag -q big.ape --set Title=Large --set Comment="past 4 GiB"
[ "$("$tool" tag big.ape | grep -c '^Title=Large$')" = 1 ] || fail "the tag edit did not come back"
[ "$("$tool" decode -q big.ape -o - | hash_of)" = "$expected" ] || fail "the tag edit changed the audio"
rm -f big.ape

# --- 2: a Wave64 stream of 24-bit stereo at 96 kHz ------------------------
bytes=$((FOUR_GIB + (96 << 20) + 6 * 7))
step "Wave64 stream, $bytes bytes of samples"
expected=$("$noise" wav wave64 24 2 96000 $bytes | hash_of)
"$noise" wav wave64 24 2 96000 $bytes | "$tool" encode -q --level 1000 - -o big.ape
[ "$(size_of big.ape)" -gt "$FOUR_GIB" ] || fail "the Wave64 stream's APE file is not past 4 GiB"
[ "$("$tool" decode -q big.ape -o - | hash_of)" = "$expected" ] || fail "the decoded file differs from the Wave64 stream"
rm -f big.ape

# --- 3: a RIFF stream of unknown length, 8-bit mono: past 2^32 blocks -----
bytes=$((FOUR_GIB + (32 << 20) + 3))
step "RIFF stream of unknown length, $bytes blocks"
expected=$("$noise" wav open 8 1 44100 $bytes | hash_of)
"$noise" wav open 8 1 44100 $bytes | "$tool" encode -q --level 1000 - -o big.ape
"$tool" info --json big.ape > info.json
[ "$(json info.json "d['totalBlocks']")" = "$bytes" ] || fail "info: the blocks past 2^32 are not counted"
[ "$("$tool" decode -q big.ape -o - | hash_of)" = "$expected" ] || fail "the decoded file differs from the RIFF stream"
"$tool" decode -q --skip -1000 big.ape -o - | tail -c +45 | hash_of > part.sum
[ "$(cat part.sum)" = "$("$noise" pcm $((bytes - 1000)) 1000 | hash_of)" ] || fail "the last 1000 blocks differ"
rm -f big.ape

# --- 4: no stored header: the decoder writes RF64 ------------------------
bytes=$((FOUR_GIB + (16 << 20)))
step "no stored header, $bytes bytes of samples through libape"
"$noise" ape big.ape 16 2 44100 $bytes
[ "$("$tool" decode -q big.ape -o - | hash_of)" = "$("$noise" rf64-file 16 2 44100 $bytes | hash_of)" ] ||
  fail "a file without a stored header does not decode to RF64"
rm -f big.ape

step "done"
