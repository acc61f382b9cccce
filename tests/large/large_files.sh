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
# skips (status 77) otherwise: it needs 9 GiB free under TMPDIR (8.5 GiB
# at the peak) and takes about 5 minutes.
set -euo pipefail
if [ "${APE_LARGE_TESTS:-0}" != 1 ]; then
  echo "large files: skipped (set APE_LARGE_TESTS=1 to run)"
  exit 77
fi
bin="$(cd "$1" && pwd)"
tool="$bin/apetool"
noise="$bin/noise_source"
scratch="${TMPDIR:-/tmp}"

# A run killed outright (SIGKILL, a CTest timeout) cannot clean up: its
# folder, named after its process, goes when the next run finds that
# process gone.
for old in "$scratch"/large_files.*.*; do
  [ -d "$old" ] || continue
  pid="${old##*/large_files.}"
  pid="${pid%%.*}"
  kill -0 "$pid" 2>/dev/null || rm -rf "$old"
done
work="$(mktemp -d "$scratch/large_files.$$.XXXXXX")"
trap 'rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$work"

# The largest APE file (4.3 GiB, the 24-bit one) and the encoder's scratch
# file beside it while it is written, with some room to spare. Too little
# space fails the test with the reason: it is never passed without having
# run.
needed_gib=9
free=$(($(df -Pk . | awk 'NR == 2 { print $4 }') * 1024))
if [ "$free" -lt $((needed_gib << 30)) ]; then
  echo "large files: NOT RUN: $((free >> 30)) GiB free in $scratch, $needed_gib GiB needed" \
    "(an APE file past 4 GiB and the encoder's scratch file); free some space or set TMPDIR" >&2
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

# Encodes the WAV stream noise_source makes of its arguments from standard
# input into big.ape; the stream's hash is taken on the way (a second pass
# would make the noise again), into $expected.
encode_stream() {
  mkfifo stream.fifo
  hash_of < stream.fifo > stream.sum &
  local hasher=$!
  "$noise" wav "$@" | tee stream.fifo | "$tool" encode -q --level 1000 - -o big.ape
  wait "$hasher"
  expected=$(cat stream.sum)
  rm -f stream.fifo stream.sum
}

FOUR_GIB=$((1 << 32))

# --- 1: an RF64 stream of 16-bit stereo, a chunk after its samples --------
# 4 GiB + 64 MiB of samples: 1,090,519,040 blocks, 24,728 s at 44.1 kHz.
bytes=$((FOUR_GIB + (64 << 20)))
blocks=$((bytes / 4))
step "RF64 stream, $bytes bytes of samples"
encode_stream rf64 16 2 44100 $bytes
[ "$(size_of big.ape)" -gt "$FOUR_GIB" ] || fail "the APE file has $(size_of big.ape) bytes, not more than 4 GiB"

# The tag goes after the frames, past 4 GiB; the decode below shows that
# the audio is untouched.
step "tag edit"
"$tool" tag -q big.ape --set Title=Large --set Comment="past 4 GiB"
[ "$("$tool" tag big.ape | grep -c '^Title=Large$')" = 1 ] || fail "the tag edit did not come back"
ape_bytes=$(size_of big.ape)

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

step "decode, 4 s around the first frame past 4 GiB (--skip, --until)"
# Noise frames all code to about the same size, so the first frame that
# starts past 4 GiB (its seek-table entry wrapped) is found by the average.
bpf=$(json info.json "d['blocksPerFrame']")
wrapped=$(((FOUR_GIB * $(json info.json "d['totalFrames']") + ape_bytes - 1) / ape_bytes))
from=$((wrapped * bpf - 2 * 44100))
"$tool" decode -q --skip $from --until +$((4 * 44100)) big.ape -o - | tail -c +45 | hash_of > part.sum
[ "$(cat part.sum)" = "$("$noise" pcm $((from * 4)) $((4 * 44100 * 4)) | hash_of)" ] ||
  fail "the 4 s from block $from (frames $((wrapped - 1)) and $wrapped) differ"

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

rm -f big.ape

# --- 2: a Wave64 stream of 24-bit stereo at 96 kHz ------------------------
bytes=$((FOUR_GIB + (96 << 20) + 6 * 7))
step "Wave64 stream, $bytes bytes of samples"
encode_stream wave64 24 2 96000 $bytes
[ "$(size_of big.ape)" -gt "$FOUR_GIB" ] || fail "the Wave64 stream's APE file is not past 4 GiB"
[ "$("$tool" decode -q big.ape -o - | hash_of)" = "$expected" ] || fail "the decoded file differs from the Wave64 stream"
rm -f big.ape

# --- 3: a RIFF stream of unknown length, 8-bit mono: past 2^32 blocks -----
bytes=$((FOUR_GIB + (32 << 20) + 3))
step "RIFF stream of unknown length, $bytes blocks"
encode_stream open 8 1 44100 $bytes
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
