#!/usr/bin/env bash
# Runs the Windows build's test suite and apetool.exe round trips under
# wine: encode, verify, decode, play an APE file and a CUE track, mux, on
# synthetic signals and a real recording, with file names in the ANSI code
# page.
# Usage: scripts/windows/run_tests.sh [BUILD_DIR]   (default build-win32/)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build-win32}" && pwd)"
here="$root/scripts/windows"

# A private, quiet wine: its own prefix in the build folder, no debug
# output, no display, no offer to install Mono or Gecko, and no menu or
# desktop entries: the menu builder is off and the home and XDG folders it
# and wine would write to are inside the build folder too. UTF-8 arguments
# reach the programs as ANSI (code page 1252) text.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME="$build/wine-home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_DESKTOP_DIR="$HOME/Desktop"
# wineserver keeps its socket folder under TMPDIR, and leaves it behind.
export TMPDIR="$build/wine-tmp"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "windows tests: preparing the wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

echo "windows tests: test programs under wine"
(cd "$build" && ctest --output-on-failure -j"$(nproc)")

bin="$build/bin"
work="$build/roundtrip"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
failures=0

apetool() { wine "$bin/apetool.exe" "$@"; }

check() {
  local label="$1"
  shift
  if "$@" >"$work/last.log" 2>&1; then
    echo "  ok   $label"
  else
    echo "  FAIL $label" >&2
    sed 's/^/       /' "$work/last.log" >&2
    failures=$((failures + 1))
  fi
}

# encode, verify, decode and play one WAV file; then compare the results.
round_trip() {
  local wav="$1" ape="$2" level="$3"
  check "encode $wav at level $level" apetool encode "$wav" "$ape" --level "$level"
  check "verify $ape" apetool verify "$ape"
  check "decode $ape restores $wav byte for byte" bash -c \
    "wine '$bin/apetool.exe' decode '$ape' '$ape.decoded.wav' && cmp '$wav' '$ape.decoded.wav'"
  check "play $ape gives the samples of $wav" bash -c \
    "wine '$bin/apetool.exe' play '$ape' -o '$ape.played.wav' && python3 '$here/wav_tool.py' same-pcm '$wav' '$ape.played.wav'"
}

echo "windows tests: apetool.exe round trips in $work"
python3 "$here/wav_tool.py" make stereo16.wav 3 44100 2 16
python3 "$here/wav_tool.py" make mono8.wav 1 22050 1 8
python3 "$here/wav_tool.py" make stereo24.wav 1 48000 2 24
round_trip stereo16.wav stereo16.ape 2000
round_trip mono8.wav mono8.ape 1000
round_trip stereo24.wav stereo24.ape 4000
# A name outside ASCII, passed as ANSI text on the command line.
round_trip stereo16.wav "café.ape" 5000

recording=/usr/share/sonic-pi/samples/loop_amen.flac
if [ -f "$recording" ] && command -v flac >/dev/null; then
  flac -d -s -f -o amen.wav "$recording"
  round_trip amen.wav amen.ape 3000
else
  echo "  FAIL no recording: $recording and flac are needed (sonic-pi-samples, flac)" >&2
  failures=$((failures + 1))
fi

# This build reads and writes WAV only; FLAC (and the other formats the
# Linux build takes through their libraries) is refused in one line, and
# nothing is written.
if [ -f "$recording" ]; then
  cp "$recording" amen.flac
  check "a FLAC input is refused with the reason" bash -c \
    "wine '$bin/apetool.exe' encode amen.flac -o flac.ape 2>err.txt; test \$? -eq 1 &&
     grep -q 'not available in this build' err.txt && test ! -e flac.ape"
fi
check "FLAC output is refused with the reason" bash -c \
  "wine '$bin/apetool.exe' decode stereo16.ape -o out.flac 2>err.txt; test \$? -eq 1 &&
   grep -q 'not available in this build' err.txt && test ! -e out.flac"

# This build measures no loudness (Debian has no Windows build of
# libebur128): gain says so and writes nothing; clearing the items works.
cp stereo16.ape gain.ape
check "gain is refused with the reason, and the file is left as it was" bash -c \
  "wine '$bin/apetool.exe' gain gain.ape 2>err.txt; test \$? -eq 1 && grep -q 'built without libebur128' err.txt &&
   cmp gain.ape stereo16.ape"
check "gain --clear removes the ReplayGain items and nothing else" bash -c \
  "wine '$bin/apetool.exe' tag -q --set 'REPLAYGAIN_TRACK_GAIN=-1.00 dB' --set Title=T gain.ape &&
   wine '$bin/apetool.exe' gain -q --clear gain.ape &&
   test \"\$(wine '$bin/apetool.exe' tag gain.ape | tr -d '\\r')\" = Title=T"

# One CUE track: the sheet names the APE file (typed WAVE) in the ANSI code
# page; track 2 starts one second (75 CD frames, 44100 blocks) in.
printf 'TITLE "Windows"\r\nFILE "caf\xe9.ape" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:01:00\r\n' >sheet.cue
check "play a CUE track (sheet.cue|1)" bash -c \
  "wine '$bin/apetool.exe' play 'sheet.cue|1' -o track1.wav && python3 '$here/wav_tool.py' same-pcm stereo16.wav track1.wav 0 44100"
check "play the last CUE track (sheet.cue|2)" bash -c \
  "wine '$bin/apetool.exe' play 'sheet.cue|2' -o track2.wav && python3 '$here/wav_tool.py' same-pcm stereo16.wav track2.wav 44100"
check "a CUE track that the sheet lacks is refused" bash -c "wine '$bin/apetool.exe' play 'sheet.cue|3'; test \$? -eq 1"
check "a seek inside a CUE track (sheet.cue|2 --seek 1)" bash -c \
  "wine '$bin/apetool.exe' play 'sheet.cue|2' --seek 1 -o seek_track2.wav && python3 '$here/wav_tool.py' same-pcm stereo16.wav seek_track2.wav 88200"
check "a seek past a CUE track's end is refused" bash -c "wine '$bin/apetool.exe' play 'sheet.cue|1' --seek 1; test \$? -eq 1"
# A UTF-8 sheet without a final line end, naming Björk.wav: the APE file of
# the same stem (a UTF-8 name, ".APE") is found in the sheet's folder.
cp stereo16.ape $'Bj\xc3\xb6rk.APE'
printf '\xef\xbb\xbfFILE "Bj\xc3\xb6rk.wav" WAVE\r\ntrack 01 audio\r\nindex 01 00:00:00\r\ntrack 02 audio\r\nindex 01 00:01:00' >utf8.cue
check "a UTF-8 sheet finds its APE file by the stem (utf8.cue|2)" bash -c \
  "wine '$bin/apetool.exe' decode 'utf8.cue|2' utf8_track2.wav && python3 '$here/wav_tool.py' same-pcm stereo16.wav utf8_track2.wav 44100"
# The same sheet in the APE file's tag.
cp stereo16.ape tagged.ape
check "a sheet embedded in the tag plays its track (tagged.ape|2)" bash -c \
  "wine '$bin/apetool.exe' tag -q --set \"Cuesheet=\$(cat sheet.cue)\" tagged.ape &&
   wine '$bin/apetool.exe' play 'tagged.ape|2' -o tagged2.wav && python3 '$here/wav_tool.py' same-pcm stereo16.wav tagged2.wav 44100"
check "play from a whole second on (--seek 2)" bash -c \
  "wine '$bin/apetool.exe' play stereo16.ape --seek 2 -o seek2.wav && python3 '$here/wav_tool.py' same-pcm stereo16.wav seek2.wav 88200"

# mux: the plug-in's output format, through MACDll.dll loaded by name.
check "mux stereo16.wav" apetool mux stereo16.wav muxed.ape
check "verify muxed.ape" apetool verify muxed.ape
check "play muxed.ape gives the samples of stereo16.wav" bash -c \
  "wine '$bin/apetool.exe' play muxed.ape -o muxed.wav && python3 '$here/wav_tool.py' same-pcm stereo16.wav muxed.wav"

# The library's examples, linked against ape.dll as another program would be.
check "encode_from_wav.exe and decode_to_wav.exe restore stereo16.wav byte for byte" bash -c \
  "wine '$bin/encode_from_wav.exe' stereo16.wav example.ape 4000 && wine '$bin/decode_to_wav.exe' example.ape example.wav &&
   cmp stereo16.wav example.wav && wine '$bin/apetool.exe' verify -q example.ape"
check "decode_to_wav.exe lists a damaged frame and exits 2" bash -c \
  "python3 -c \"d=bytearray(open('stereo16.ape','rb').read()); d[len(d)//2]^=0x55; open('example_bad.ape','wb').write(d)\" &&
   { wine '$bin/decode_to_wav.exe' example_bad.ape example_bad.wav 2>err.txt; test \$? -eq 2; } &&
   grep -q 'played as silence' err.txt && test \$(stat -c %s example_bad.wav) -eq \$(stat -c %s stereo16.wav)"

# Failures stay failures under Windows too: the documented exit status, no
# crash (whose status would be an exception code).
check "a missing input is refused" bash -c "wine '$bin/apetool.exe' play missing.ape; test \$? -eq 1"
check "a damaged frame fails verification (status 2)" bash -c \
  "python3 -c \"d=bytearray(open('stereo16.ape','rb').read()); d[len(d)//2]^=0x55; open('damaged.ape','wb').write(d)\" && { wine '$bin/apetool.exe' verify damaged.ape; test \$? -eq 2; }"

# Outputs are written to a temporary sibling and renamed over an existing
# file, which Windows does only when asked to replace it; without -f an
# existing file is kept.
mkdir -p replace
for job in "decode stereo16.ape replace/out.wav" "play stereo16.ape -o replace/played.wav" \
           "encode mono8.wav replace/out.ape" "mux stereo16.wav replace/muxed.ape"; do
  target="${job##* }"
  echo stale >"$target"
  check "an existing output is kept without -f: $job" bash -c \
    "wine '$bin/apetool.exe' $job; test \$? -eq 1 && grep -qx stale '$target'"
  check "an existing output is replaced with -f: $job" bash -c \
    "wine '$bin/apetool.exe' $job -f -q && ! grep -qx stale '$target'"
done
check "the replaced outputs are complete" bash -c \
  "cmp replace/out.wav stereo16.wav && python3 '$here/wav_tool.py' same-pcm stereo16.wav replace/played.wav &&
   wine '$bin/apetool.exe' verify replace/out.ape replace/muxed.ape"
mkdir -p keep
echo kept >keep/out.ape
check "a failed encode keeps the existing output and leaves nothing behind" bash -c \
  "wine '$bin/apetool.exe' encode missing.wav keep/out.ape; test \$? -eq 1 && grep -qx kept keep/out.ape &&
   test \"\$(ls -A keep)\" = out.ape"

# The device NUL is written in place, by decode and by encode (which
# writes the whole file at the end), and so is standard output, through a
# pipe too; the input is never its own output; a missing folder is named
# with the reason.
check "decode into the device NUL" bash -c "wine '$bin/apetool.exe' decode -q stereo16.ape -o NUL"
check "encode into the device NUL" bash -c "wine '$bin/apetool.exe' encode -q mono8.wav -o NUL"
check "encode to standard output gives the whole file" bash -c \
  "wine '$bin/apetool.exe' encode -q -f mono8.wav -o file.ape && wine '$bin/apetool.exe' encode -q mono8.wav -o - | cat > piped.ape &&
   cmp file.ape piped.ape"
check "decode over its own input is refused, even with -f" bash -c \
  "wine '$bin/apetool.exe' decode -q -f stereo16.ape -o stereo16.ape 2>&1 | grep -q 'same file as the input' &&
   wine '$bin/apetool.exe' verify -q stereo16.ape"
check "a missing output folder is named with the reason" bash -c \
  "wine '$bin/apetool.exe' decode -q stereo16.ape -o no/such/out.wav 2>&1 |
   grep -q 'no/such/out.wav: cannot create: No such file or directory'"

if ((failures)); then
  echo "windows tests: $failures round trip(s) failed" >&2
  exit 1
fi
echo "windows tests: all round trips passed"
