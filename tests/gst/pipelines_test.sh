#!/usr/bin/env bash
# The plug-in in GStreamer's own tools, as users run them:
#  - gst-launch-1.0 filesrc ! decodebin ! audioconvert ! audio/x-raw,format=F
#    ! filesink gives apetool decode's PCM for every level and layout (real
#    recordings at 8, 16 and 24 bits, mono and stereo; every version family,
#    legacy files among them); 16-bit files as S16LE, the others in their
#    own format and 8-bit ones as S16LE too;
#  - the same in push mode, from a pipe (fdsrc), and with an ID3v2 tag
#    before the file;
#  - gst-discoverer-1.0 shows the duration and the tags;
#  - the Python client checks durations, exact, key-unit and segment seeks
#    and the tracks of an embedded CUE sheet.
# The parts run side by side as CTest tests over one folder of files:
# usage: pipelines_test.sh FOLDER APETOOL FIXTURE_TOOL SEEK_CLIENT PART [ARGS]
#   PART: files (makes the folder), launch, stream, client NAME FRAME_BLOCKS
#   [--tracks N], clean (removes it).
# GST_PLUGIN_PATH and GST_REGISTRY point into the build folder (set by CTest).
set -euo pipefail
work="$1"
apetool="$2"
fixtures="$3"
client="$4"
part="$5"
shift 5
python=/usr/bin/python3
samples=/usr/share/sonic-pi/samples
failed=0
passed=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
pass() { passed=$((passed + 1)); }

# The PCM in a WAV file (its data chunk), for comparing with raw output.
wav_data() {
  "$python" - "$1" "$2" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 12
while at + 8 <= len(data):
    kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
    if kind == b"data":
        open(sys.argv[2], "wb").write(data[at + 8:at + 8 + size])
        sys.exit(0)
    at += 8 + size + (size & 1)
sys.exit("no data chunk in " + sys.argv[1])
EOF
}

# U8 PCM widened to S16LE as audioconvert does: (x - 128) << 8, exactly.
u8_to_s16() {
  "$python" -c 'import sys, struct
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(struct.pack("<%dh" % len(data), *[(b - 128) << 8 for b in data]))' "$1" "$2"
}

gst_decode() {  # FILE FORMAT OUT [AUDIOCONVERT OPTIONS]
  gst-launch-1.0 -q filesrc location="$1" ! decodebin ! audioconvert ${4:-} ! "audio/x-raw,format=$2" \
    ! filesink location="$3" >"$work/$part.log" 2>&1
}

compare() {  # WHAT GOT EXPECTED
  if cmp -s "$2" "$3"; then pass; else fail "$1: differs ($(stat -c %s "$2") bytes, expected $(stat -c %s "$3"))"; fi
}

format_of() {  # FILE.wav -> U8, S16LE or S24LE
  "$python" -c 'import struct, sys
d = open(sys.argv[1], "rb").read(64)
at = d.find(b"fmt ")
bits = struct.unpack("<H", d[at + 22:at + 24])[0]
print({8: "U8", 16: "S16LE", 24: "S24LE"}[bits])' "$1"
}

case "$part" in
  files)
    rm -rf "$work"
    mkdir -p "$work"
    "$fixtures" "$work"
    # 14 seconds of the first recordings (three frames of 294912 blocks).
    parts=()
    for f in $(ls "$samples"/*.flac | LC_ALL=C sort | head -6); do
      parts+=("$work/part${#parts[@]}.wav")
      sox "$f" -r 44100 -b 16 -c 2 "${parts[-1]}"
    done
    sox "${parts[@]}" "$work/rec16s.wav" trim 0 14
    sox "$work/rec16s.wav" -b 8 -c 2 "$work/rec8s.wav" dither -s
    sox "$work/rec16s.wav" -b 8 -c 1 "$work/rec8m.wav" dither -s
    sox "$work/rec16s.wav" -r 48000 -b 24 -c 1 "$work/rec24m.wav"
    sox "$work/rec16s.wav" -b 24 -c 2 "$work/rec24s.wav"
    recordings=()
    for level in 1000 2000 3000 4000 5000; do
      "$apetool" encode -q --level "$level" "$work/rec16s.wav" -o "$work/rec16s_l$level.ape"
      recordings+=("rec16s_l$level")
    done
    for layout in rec8s rec8m rec24m rec24s; do
      "$apetool" encode -q --level 3000 "$work/$layout.wav" -o "$work/$layout.ape"
      recordings+=("$layout")
    done

    for name in "${recordings[@]}" $(cd "$work" && ls v*.ape | sed 's/\.ape$//'); do
      "$apetool" decode -q "$work/$name.ape" -o "$work/$name.ref.wav"
      wav_data "$work/$name.ref.wav" "$work/$name.ref"
    done
    cp "$work/rec16s_l2000.ape" "$work/tagged.ape"
    "$apetool" tag -q "$work/tagged.ape" --set Title="Discovered Song" --set Artist="Some Band" \
      --set Album="The Record" --set Track=4/9 --set Year=2003 --set Genre=Ambient \
      --set REPLAYGAIN_TRACK_GAIN="-7.25 dB"
    printf '%s\n' 'TITLE "Sheet Album"' 'FILE "album.wav" WAVE' \
      '  TRACK 01 AUDIO' '    TITLE "First"' '    INDEX 01 00:00:00' \
      '  TRACK 02 AUDIO' '    TITLE "Second"' '    INDEX 01 00:07:00' \
      '  TRACK 03 AUDIO' '    TITLE "Third"' '    INDEX 01 00:10:30' >"$work/album.cue"
    cp "$work/rec16s_l2000.ape" "$work/sheet.ape"
    "$apetool" tag -q "$work/sheet.ape" --set Cuesheet="$(cat "$work/album.cue")"
    ;;
  launch)
    for name in $(cd "$work" && ls rec*.ape v*.ape | sed 's/\.ape$//'); do
      if [ -e "$work/$name.pcm" ]; then compare "$name: apetool decode" "$work/$name.ref" "$work/$name.pcm"; fi
      format=$(format_of "$work/$name.ref.wav")
      if gst_decode "$work/$name.ape" "$format" "$work/$name.raw"; then
        compare "$name: gst-launch ... format=$format" "$work/$name.raw" "$work/$name.ref"
      else
        fail "$name: gst-launch failed: $(cat "$work/$part.log")"
      fi
      if [ "$format" = U8 ]; then
        # audioconvert works at 32 bits and dithers its way down by default.
        u8_to_s16 "$work/$name.ref" "$work/$name.ref16"
        gst_decode "$work/$name.ape" S16LE "$work/$name.raw16" dithering=none || fail "$name: gst-launch to S16LE failed"
        compare "$name: gst-launch ... format=S16LE" "$work/$name.raw16" "$work/$name.ref16"
      fi
    done
    ;;
  stream)
    # --- an ID3v2 tag before the file: still found as APE, the same PCM ------------
    { printf 'ID3\003\000\000\000\000\000\020'; head -c 16 /dev/zero; cat "$work/rec16s_l2000.ape"; } >"$work/id3.ape"
    if gst_decode "$work/id3.ape" S16LE "$work/id3.raw"; then
      compare "id3v2 before the file" "$work/id3.raw" "$work/rec16s_l2000.ref"
    else
      fail "id3v2 before the file: gst-launch failed: $(cat "$work/$part.log")"
    fi

    # --- push mode: a stream read in order from a pipe ------------------------------
    for name in rec16s_l2000 v3800_l2000_16bit_stereo; do
      if cat "$work/$name.ape" | gst-launch-1.0 -q fdsrc fd=0 ! decodebin ! audioconvert \
          ! audio/x-raw,format=S16LE ! filesink location="$work/$name.pipe.raw" >"$work/$part.log" 2>&1; then
        compare "$name: from a pipe" "$work/$name.pipe.raw" "$work/$name.ref"
      else
        fail "$name: from a pipe: $(cat "$work/$part.log")"
      fi
    done

    # --- gst-discoverer-1.0: duration and tags --------------------------------------
    gst-discoverer-1.0 -v "$work/tagged.ape" >"$work/discover.txt" 2>&1 || fail "gst-discoverer-1.0 failed: $(cat "$work/discover.txt")"
    for expected in "Duration: 0:00:14.000000000" "title: Discovered Song" "artist: Some Band" "album: The Record" \
        "track number: 4" "track count: 9" "genre: Ambient" "datetime: 2003" "replaygain track gain: -7.25" \
        "audio codec: APE"; do
      if grep -qiF "$expected" "$work/discover.txt"; then pass; else fail "gst-discoverer-1.0 does not show \"$expected\""; fi
    done
    ;;
  client)
    run_client() {  # NAME FRAME_BLOCKS [--tracks N] (the sheet file plays against rec16s_l2000's PCM)
      local name="$1" blocks="$2" ref="$1"
      [ "$name" = sheet ] && ref=rec16s_l2000
      shift 2
      if "$python" "$client" "$work/$name.ape" "$work/$ref.ref" --frame-blocks "$blocks" "$@" \
          >"$work/client-$name.log" 2>&1; then
        pass
      else
        fail "seek client on $name: $(cat "$work/client-$name.log")"
      fi
    }
    run_client "$@"
    ;;
  clean)
    rm -rf "$work"
    ;;
  *)
    echo "pipelines_test.sh: unknown part '$part'" >&2
    exit 2
    ;;
esac

echo "gst pipelines ($part): $passed passed, $failed failed"
[ "$failed" -eq 0 ]
