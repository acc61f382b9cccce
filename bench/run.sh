#!/usr/bin/env bash
# The benchmark, in one command: builds in release mode, makes about five
# minutes of 16-bit stereo 44.1 kHz audio from the sonic-pi sample recordings,
# and in the same run times
#   - apetool encode / decode at every level (1 thread, and all threads when
#     the tool takes -j), decoders writing to standard output sent to
#     /dev/null,
#   - flac -8 / flac -d and wavpack -hh / wvunpack on the same audio,
#   - filesrc ! decodebin ! fakesink through the GStreamer plug-in against
#     apetool decode -j 1 on the same files,
#   - apetool split of a long album against shnsplit with flac, apetool
#     gain over an album of tracks against decoding them, and a batch
#     conversion of many short FLAC files against a loop of flac calls
#     (when the tool has those commands),
# printing seconds, the ratio to wvunpack's decode time and the compressed
# size as a ratio to the FLAC file; then the instruction count of decoding a
# fixed excerpt per level under callgrind (repeatable, the number to watch),
# and the kernel microbenchmarks.
#
# Usage: bench/run.sh
# Environment: BENCH_WORK (work folder, default <repo>/build-bench),
#   BENCH_RUNS (timed runs per command, best kept; default 3),
#   BENCH_SECONDS (length of the audio; default 300),
#   BENCH_CALLGRIND_SECONDS (length of the callgrind excerpt; default 10),
#   BENCH_SKIP (space-separated parts to skip: tools api gst split gain batch
#   checksums callgrind kernels), BENCH_CHECKSUM_MINUTES (the image of the checksums
#   part; default 60),
#   BENCH_APETOOL (time this apetool instead of the one just built).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${BENCH_WORK:-$root/build-bench}"
runs="${BENCH_RUNS:-3}"
seconds="${BENCH_SECONDS:-300}"
cg_seconds="${BENCH_CALLGRIND_SECONDS:-10}"
skip=" ${BENCH_SKIP:-} "
jobs="$(nproc)"
build="$work/release"
audio="$work/audio"
out="$work/out"
results="$work/results"
mkdir -p "$audio" "$out" "$results"
report="$results/run-$(date -u +%Y%m%dT%H%M%SZ).txt"
exec > >(tee "$report") 2>&1

say() { printf '%s\n' "$*"; }
die() { say "bench: $*"; exit 1; }

# --- packages ---------------------------------------------------------------
extra=(flac wavpack sox valgrind sonic-pi-samples python3 libbenchmark-dev shntool time)
missing=()
for p in "${extra[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  say "bench: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
fi

# --- release build (the project's normal Release flags, no -march=native) ----
say "== build ($build, Release)"
"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DAPE_BUILD_TESTS=OFF >"$results/build.log" 2>&1 ||
  { tail -30 "$results/build.log"; die "release build failed (log: $results/build.log)"; }
apetool="${BENCH_APETOOL:-$build/bin/apetool}"
[ -x "$apetool" ] || die "no apetool in $build/bin"

# --- audio ------------------------------------------------------------------
# Every sample file, in name order, decoded with flac, converted with sox to
# 16-bit stereo 44.1 kHz (no dither, so the stream is the same on every run),
# joined and cut to the requested length. Cached by its recipe.
samples=/usr/share/sonic-pi/samples
wav="$audio/bench-${seconds}s.wav"
if [ ! -s "$wav" ]; then
  say "== audio: $samples -> $wav"
  parts="$audio/parts"
  rm -rf "$parts" && mkdir -p "$parts"
  list=()
  i=0
  for f in $(ls "$samples"/*.flac | LC_ALL=C sort); do
    i=$((i + 1))
    n=$(printf '%04d' "$i")
    flac -d -s -f -o "$parts/$n.raw.wav" "$f"
    sox -D "$parts/$n.raw.wav" -b 16 -e signed-integer -c 2 -r 44100 "$parts/$n.wav"
    rm -f "$parts/$n.raw.wav"
    list+=("$parts/$n.wav")
  done
  total=$(for f in "${list[@]}"; do soxi -D "$f"; done | python3 -c 'import sys; print(sum(float(l) for l in sys.stdin))')
  copies=$(python3 -c "import math; print(max(1, math.ceil($seconds / $total)))")
  all=()
  for ((c = 0; c < copies; c++)); do all+=("${list[@]}"); done
  sox -D "${all[@]}" "$wav.tmp.wav" trim 0 "$seconds"
  mv "$wav.tmp.wav" "$wav"
  rm -rf "$parts"
fi
say "peers: $(flac --version | head -1), $(wavpack --version 2>&1 | grep -m1 -i wavpack)"
say "audio: $wav, $(soxi -D "$wav") s, $(soxi -c "$wav") channels, $(soxi -r "$wav") Hz, $(soxi -b "$wav") bits, $(stat -c %s "$wav") bytes"

# --- helpers ----------------------------------------------------------------
# best_time CMD...: best wall-clock seconds of $runs runs; fails if CMD fails.
best_time() {
  local best="" s e t
  for ((r = 0; r < runs; r++)); do
    s=$(date +%s%N)
    "$@" >/dev/null 2>"$out/last.err" || { cat "$out/last.err" >&2; return 1; }
    e=$(date +%s%N)
    t=$((e - s))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  python3 -c "print(f'{$best / 1e9:.3f}')"
}
ratio() { python3 -c "print(f'{$1 / $2:.3f}')"; }
# The machine is shared: the load average goes with every table.
load() { cut -d' ' -f1-3 /proc/loadavg; }
has_command() { "$apetool" --help 2>/dev/null | grep -qE "^ +$1 "; }
takes_jobs() { "$apetool" "$1" --help 2>&1 | grep -qE -- '(^|[^[:alnum:]-])-j( |N|[0-9]|,|$)|--jobs'; }

# --- whole-tool timings -----------------------------------------------------
if [[ "$skip" != *" tools "* ]]; then
  say ""
  say "== whole-tool timings (best of $runs, wall seconds; machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(load))"
  say "(decoders write to standard output, sent to /dev/null; each output is compared with the input in a run of its own)"
  flac_file="$out/audio.flac"
  wv_file="$out/audio.wv"
  flac_enc=$(best_time flac -8 -f -s -o "$flac_file" "$wav")
  flac_dec=$(best_time flac -d -c -s "$flac_file")
  flac -d -c -s "$flac_file" | cmp -s "$wav" - || die "flac round trip differs"
  wv_enc=$(best_time wavpack -hh -y -q "$wav" -o "$wv_file")
  wv_dec=$(best_time wvunpack -y -q "$wv_file" -o -)
  wvunpack -y -q "$wv_file" -o - | cmp -s "$wav" - || die "wavpack round trip differs"
  flac_size=$(stat -c %s "$flac_file")

  # Targets: the single-thread time as a ratio to wvunpack's decode time.
  declare -A dec_target=([1000]=0.33 [2000]=0.48 [3000]=0.65 [4000]=1.00 [5000]=2.00)
  declare -A enc_target=([1000]=0.40 [2000]=0.55 [3000]=0.62 [4000]=0.95 [5000]=2.00)

  fmt='%-16s %9s %9s %9s %9s %9s %9s  %s\n'
  printf "$fmt" "codec" "enc s" "enc/wvun" "dec s" "dec/wvun" "size/flac" "bytes" "notes"
  printf "$fmt" "flac -8" "$flac_enc" "$(ratio "$flac_enc" "$wv_dec")" "$flac_dec" "$(ratio "$flac_dec" "$wv_dec")" \
    "1.000" "$flac_size" ""
  printf "$fmt" "wavpack -hh" "$wv_enc" "$(ratio "$wv_enc" "$wv_dec")" "$wv_dec" "1.000" \
    "$(ratio "$(stat -c %s "$wv_file")" "$flac_size")" "$(stat -c %s "$wv_file")" ""

  if has_command encode && has_command decode; then
    enc_j=()
    dec_j=()
    threads=0
    # -j goes after the file names, like --level in the usage lines.
    if takes_jobs encode; then enc_j=(-j 1); fi
    if takes_jobs decode; then dec_j=(-j 1); threads=1; fi
    declare -A dec_one=()
    for level in 1000 2000 3000 4000 5000; do
      ape="$out/audio-$level.ape"
      if ! enc=$(best_time "$apetool" encode -f -q "$wav" "$ape" --level "$level" "${enc_j[@]}"); then
        printf "$fmt" "apetool $level" "failed" "" "" "" "" "" "encode failed"
        continue
      fi
      if ! dec=$(best_time "$apetool" decode -q "$ape" - "${dec_j[@]}"); then
        printf "$fmt" "apetool $level" "$enc" "$(ratio "$enc" "$wv_dec")" "failed" "" "" "" "decode failed"
        continue
      fi
      dec_one[$level]=$dec
      check="cmp ok"
      "$apetool" decode -q "$ape" - "${dec_j[@]}" | cmp -s "$wav" - || check="OUTPUT DIFFERS"
      size=$(stat -c %s "$ape")
      er=$(ratio "$enc" "$wv_dec")
      dr=$(ratio "$dec" "$wv_dec")
      verdict=$(python3 -c "print('targets met' if $er <= ${enc_target[$level]} and $dr <= ${dec_target[$level]} else 'target: enc <= ${enc_target[$level]}, dec <= ${dec_target[$level]}')")
      printf "$fmt" "apetool $level" "$enc" "$er" "$dec" "$dr" "$(ratio "$size" "$flac_size")" "$size" "$check; $verdict"
    done

    if ((threads)); then
      say ""
      say "== all threads (-j $jobs) against 1 thread"
      printf '%-16s %9s %9s %9s %9s %11s\n' "codec" "enc -j$jobs" "enc x" "dec -j$jobs" "dec x" "dec x/procs"
      for level in 1000 2000 3000 4000 5000; do
        ape="$out/audio-$level.ape"
        [ -n "${dec_one[$level]:-}" ] || continue
        enc1=$(best_time "$apetool" encode -f -q "$wav" "$ape" --level "$level" "${enc_j[@]}") || enc1=""
        encj=()
        ((${#enc_j[@]})) && encj=(-j "$jobs")
        encn=$(best_time "$apetool" encode -f -q "$wav" "$ape" --level "$level" "${encj[@]}") || encn=""
        decn=$(best_time "$apetool" decode -q "$ape" - -j "$jobs") || decn=""
        if [ -z "$enc1" ] || [ -z "$encn" ] || [ -z "$decn" ]; then
          say "apetool $level: a run with -j failed"
          continue
        fi
        "$apetool" decode -q "$ape" - -j "$jobs" | cmp -s "$wav" - || say "apetool $level: -j $jobs OUTPUT DIFFERS"
        speed=$(ratio "${dec_one[$level]}" "$decn")
        printf '%-16s %9s %9s %9s %9s %11s\n' "apetool $level" "$encn" "$(ratio "$enc1" "$encn")" "$decn" \
          "$speed" "$(ratio "$speed" "$jobs")"
      done

      # Throughput against the thread count: the speed-up over one thread
      # and the speed-up per thread. Goal for level 2000 with all N
      # threads: encode at least 10 N / 15 times, decode 12 N / 15 times
      # as fast as with one.
      say ""
      say "== thread scaling (best of $runs, wall seconds; speed-up over -j 1, and per thread; load $(load))"
      counts=()
      for t in 1 2 4 8 12 16 24 32 48 64; do ((t < jobs)) && counts+=("$t"); done
      counts+=("$jobs")
      printf '%-22s' "codec"
      for t in "${counts[@]}"; do printf ' %14s' "-j $t"; done
      printf '\n'
      for level in 2000 5000; do
        ape="$out/audio-$level.ape"
        [ -s "$ape" ] || continue
        for op in decode encode; do
          printf '%-22s' "apetool $op $level"
          base=""
          for t in "${counts[@]}"; do
            if [ "$op" = decode ]; then
              tt=$(best_time "$apetool" decode -q "$ape" - -j "$t") || tt=""
            else
              tt=$(best_time "$apetool" encode -f -q "$wav" "$out/scaling.ape" --level "$level" -j "$t") || tt=""
            fi
            if [ -z "$tt" ]; then printf ' %14s' "failed"; continue; fi
            [ -n "$base" ] || base=$tt
            sp=$(ratio "$base" "$tt")
            printf ' %14s' "$sp/$(ratio "$sp" "$t")"
          done
          printf '\n'
        done
      done
      say "goal for level 2000 at -j $jobs: decode >= $(python3 -c "print(f'{12 * $jobs / 15:.2f}')"), encode >= $(python3 -c "print(f'{10 * $jobs / 15:.2f}')")"

      # Peak memory (maximum resident set) of one file at level 2000, one
      # thread and all of them; the limits hold for one thread.
      if [ -x /usr/bin/time ]; then
        say ""
        say "== peak memory, level 2000 (maximum resident set, MiB; load $(load))"
        printf '%-22s %9s %9s %9s\n' "command" "-j 1" "-j $jobs" "limit -j 1"
        ape="$out/audio-2000.ape"
        rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
        mib() { python3 -c "print(f'{$1 / 1024:.1f}')"; }
        d1=$(rss "$apetool" decode -q "$ape" - -j 1)
        dn=$(rss "$apetool" decode -q "$ape" - -j "$jobs")
        e1=$(rss "$apetool" encode -f -q "$wav" "$out/memory.ape" --level 2000 -j 1)
        en=$(rss "$apetool" encode -f -q "$wav" "$out/memory.ape" --level 2000 -j "$jobs")
        printf '%-22s %9s %9s %9s\n' "apetool decode" "$(mib "$d1")" "$(mib "$dn")" "16"
        printf '%-22s %9s %9s %9s\n' "apetool encode" "$(mib "$e1")" "$(mib "$en")" "24"
      fi
    else
      say "(apetool decode takes no -j yet: single-thread figures only)"
    fi
  else
    say "(apetool has no encode/decode commands yet: APE rows skipped)"
  fi
fi

# --- decoding through the public C API --------------------------------------
# The same files decoded through ape_decoder_read and through the decoder
# the factory builds (the path apetool took before the library had a face),
# alternately in the same run, best of $runs each, one thread.
if [[ "$skip" != *" api "* ]] && [ -x "$build/bin/bench_api_decode" ]; then
  say ""
  say "== decoding through the C API against the direct path (best of $runs, seconds; load $(load))"
  printf '%-16s %9s %9s %9s\n' "file" "direct" "C API" "ratio"
  for level in 1000 2000 3000 4000 5000; do
    ape="$out/audio-$level.ape"
    [ -s "$ape" ] || "$apetool" encode -q -f "$wav" "$ape" --level "$level"
    line=$("$build/bin/bench_api_decode" "$ape" "$runs") || line="failed"
    printf '%-16s %s\n' "level $level" "$line"
  done
  # Times on a loaded machine wander by more than the difference; the
  # instruction counts of a short excerpt do not.
  if command -v valgrind >/dev/null; then
    say ""
    say "== instructions decoding ${cg_seconds} s through the C API against the direct path (callgrind)"
    printf '%-16s %15s %15s %9s\n' "file" "direct" "C API" "ratio"
    excerpt="$out/api-excerpt.wav"
    sox -D "$wav" "$excerpt" trim 0 "$cg_seconds"
    for level in 1000 2000 3000 4000 5000; do
      ape="$out/api-excerpt-$level.ape"
      "$apetool" encode -q -f "$excerpt" "$ape" --level "$level"
      counts=()
      for path in direct api; do
        counts+=("$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/bin/bench_api_decode" "$ape" "$path" 2>&1 |
          sed -n 's/.*I *refs: *//p' | tr -d ,)")
      done
      printf '%-16s %15s %15s %9s\n' "level $level" "${counts[0]}" "${counts[1]}" \
        "$(python3 -c "print(f'{${counts[1]:-0} / max(${counts[0]:-1}, 1):.4f}')")"
    done
  fi
fi

# --- GStreamer plug-in --------------------------------------------------------
# filesrc ! decodebin ! fakesink through the build's plug-in (its own
# registry, never the user's) against apetool decode -j 1 to /dev/null, on
# the same files; the plug-in may cost at most 10 % more.
if [[ "$skip" != *" gst "* ]]; then
  say ""
  if [ -e "$build/gstreamer-1.0/libgstape.so" ] && command -v gst-launch-1.0 >/dev/null && [ -s "$out/audio-2000.ape" ]; then
    gst_env=(env "GST_PLUGIN_PATH_1_0=$build/gstreamer-1.0" "GST_REGISTRY_1_0=$work/gst-registry.bin")
    "${gst_env[@]}" gst-inspect-1.0 apedec >/dev/null || die "the plug-in does not load"
    say "== GStreamer plug-in (best of $runs, wall seconds; load $(load))"
    gfmt='%-16s %12s %12s %9s  %s\n'
    printf "$gfmt" "level" "apetool -j 1" "gst-launch" "gst/tool" "notes"
    for level in 1000 2000 3000 4000 5000; do
      ape="$out/audio-$level.ape"
      [ -s "$ape" ] || continue
      tool=$(best_time "$apetool" decode -q "$ape" - -j 1) || tool=""
      gst=$(best_time "${gst_env[@]}" gst-launch-1.0 -q filesrc location="$ape" ! decodebin ! fakesink) || gst=""
      if [ -z "$tool" ] || [ -z "$gst" ]; then
        printf "$gfmt" "$level" "${tool:-failed}" "${gst:-failed}" "" ""
        continue
      fi
      r=$(ratio "$gst" "$tool")
      printf "$gfmt" "$level" "$tool" "$gst" "$r" \
        "$(python3 -c "print('target met' if $r <= 1.10 else 'target: <= 1.10')")"
    done
  else
    say "(no GStreamer plug-in or gst-launch-1.0, or no encoded files: GStreamer rows skipped)"
  fi
fi

# --- album split ------------------------------------------------------------
# The whole audio as an album of 20-second tracks: apetool split of the APE
# album (level 2000) into APE tracks, against shnsplit splitting the same
# album as FLAC into FLAC tracks (each decodes the album and encodes the
# tracks in its own format).
if [[ "$skip" != *" split "* ]]; then
  say ""
  if has_command split && has_command encode; then
    album="$out/album"
    rm -rf "$album" && mkdir -p "$album/ape-tracks" "$album/flac-tracks"
    "$apetool" encode -f -q "$wav" "$album/album.ape" --level 2000 || die "album encode failed"
    flac -8 -f -s -o "$album/album.flac" "$wav"
    track_seconds=20
    tracks=$(python3 -c "import math; print(math.ceil($seconds / $track_seconds))")
    for kind in ape flac; do
      {
        printf 'PERFORMER "Bench"\nTITLE "Bench album"\nFILE "album.%s" WAVE\n' "$kind"
        for ((t = 1; t <= tracks; t++)); do
          start=$(((t - 1) * track_seconds))
          printf '  TRACK %02d AUDIO\n    TITLE "Track %02d"\n    INDEX 01 %02d:%02d:00\n' "$t" "$t" \
            $((start / 60)) $((start % 60))
        done
      } >"$album/album-$kind.cue"
    done
    say "== album split ($tracks tracks of ${track_seconds} s, best of $runs, wall seconds; load $(load))"
    shn=$(cd "$album" && best_time shnsplit -q -O always -f album-flac.cue -o flac -d flac-tracks album.flac) ||
      shn=""
    printf '%-34s %9s %9s\n' "command" "s" "/shnsplit"
    [ -n "$shn" ] && printf '%-34s %9s %9s\n' "shnsplit -o flac" "$shn" "1.000"
    for t in 1 "$jobs"; do
      if sp=$(best_time "$apetool" split "$album/album-ape.cue" -o "$album/ape-tracks" --format ape -f -q -j "$t"); then
        printf '%-34s %9s %9s\n' "apetool split --format ape -j $t" "$sp" "$([ -n "$shn" ] && ratio "$sp" "$shn")"
      else
        say "apetool split -j $t failed"
      fi
    done
  else
    say "(apetool has no split command yet: album split skipped)"
  fi
fi

# --- a sheet of many tracks ---------------------------------------------------
# Sheets of 1,000, 4,000 and 10,000 tracks a CD frame apart over the album,
# the last one past its end: split reads the sheet once, checks every track
# against the album and writes nothing, in time proportional to the tracks.
# shnsplit refuses such a sheet at once (it makes at most 256 files).
if [[ "$skip" != *" split "* ]] && has_command split && [ -s "${album:-}/album.ape" ]; then
  say ""
  say "== split of a sheet of many tracks, refused for its last track (best of $runs, wall seconds; load $(load))"
  status_is() { local want="$1"; shift; "$@"; [ $? -eq "$want" ]; }
  printf '%-44s %9s %12s\n' "command" "s" "s/1000 tracks"
  for count in 1000 4000 10000; do
    python3 - "$count" >"$album/many-$count.cue" <<'PY'
import sys
n = int(sys.argv[1])
print('PERFORMER "Bench"\nTITLE "Many"\nFILE "album.ape" WAVE')
for t in range(1, n + 1):
    f = t - 1 if t < n else 99 * 60 * 75
    print('  TRACK %02d AUDIO\n    TITLE "Track %d"\n    INDEX 01 %02d:%02d:%02d' % (t, t, f // 4500, f // 75 % 60, f % 75))
PY
    if sp=$(best_time status_is 1 "$apetool" split "$album/many-$count.cue" -o "$album/many-tracks" -q); then
      printf '%-44s %9s %12s\n' "apetool split ($count tracks)" "$sp" "$(python3 -c "print(f'{$sp * 1000 / $count:.3f}')")"
    else
      say "apetool split of $count tracks did not refuse the sheet"
    fi
  done
  if shn=$(cd "$album" && best_time status_is 1 shnsplit -q -O always -f many-10000.cue -o wav -d many-tracks album.flac); then
    printf '%-44s %9s %12s\n' "shnsplit -o wav (10000 tracks: refused)" "$shn" ""
    [ -n "${sp:-}" ] && say "apetool / shnsplit at 10000 tracks: $(ratio "$sp" "$shn")"
  fi
fi

# --- album loudness -----------------------------------------------------------
# The whole audio as an album of 20-second APE tracks (level 2000):
# apetool gain measuring every track and the album, against apetool verify
# decoding the same tracks (the decoding alone, nothing written), each with
# -j 1 and -j N. The dry run writes nothing; the run that writes edits every
# tag (the items are cleared before each run, so each run writes them).
if [[ "$skip" != *" gain "* ]]; then
  say ""
  if has_command gain && has_command encode; then
    loud="$out/gain"
    rm -rf "$loud" && mkdir -p "$loud/tracks"
    track_seconds=20
    tracks=$(python3 -c "import math; print(math.ceil($seconds / $track_seconds))")
    for ((t = 1; t <= tracks; t++)); do
      sox "$wav" "$loud/tracks/$(printf '%02d' "$t").wav" trim $(((t - 1) * track_seconds)) "$track_seconds"
    done
    "$apetool" encode -q -f -j "$jobs" --level 2000 --output-dir "$loud/tracks" "$loud"/tracks/*.wav ||
      die "encoding the album's tracks failed"
    rm -f "$loud"/tracks/*.wav
    # Best of $runs runs of apetool gain writing the items, each after the
    # items were cleared (untimed).
    writing_time() {
      local best="" s e
      for ((r = 0; r < runs; r++)); do
        "$apetool" gain -q --clear "$loud"/tracks/*.ape || return 1
        s=$(date +%s%N)
        "$apetool" gain -q "$@" "$loud"/tracks/*.ape >/dev/null 2>"$out/last.err" || { cat "$out/last.err" >&2; return 1; }
        e=$(date +%s%N)
        if [ -z "$best" ] || [ $((e - s)) -lt "$best" ]; then best=$((e - s)); fi
      done
      python3 -c "print(f'{$best / 1e9:.3f}')"
    }
    say "== album loudness ($tracks tracks of ${track_seconds} s, level 2000, best of $runs, wall seconds; load $(load))"
    printf '%-40s %9s %9s\n' "command" "s" "/verify"
    for t in 1 "$jobs"; do
      v=$(best_time "$apetool" verify -q -j "$t" "$loud"/tracks/*.ape) || { say "apetool verify -j $t failed"; continue; }
      printf '%-40s %9s %9s\n' "apetool verify -j $t" "$v" "1.000"
      for form in "-n" "-n --true-peak" ""; do
        if [ -z "$form" ]; then
          g=$(writing_time -j "$t") || g=""
          label="apetool gain -j $t (writing)"
        else
          g=$(best_time "$apetool" gain -q $form -j "$t" "$loud"/tracks/*.ape) || g=""
          label="apetool gain $form -j $t"
        fi
        if [ -n "$g" ]; then
          printf '%-40s %9s %9s\n' "$label" "$g" "$(ratio "$g" "$v")"
        else
          say "$label failed"
        fi
      done
    done
  else
    say "(apetool has no gain command yet: album loudness skipped)"
  fi
fi

# --- batch conversion -------------------------------------------------------
# Every sample recording of the package (many short FLAC files) converted in
# one apetool call, against a loop of flac calls re-encoding each file.
if [[ "$skip" != *" batch "* ]]; then
  say ""
  if has_command encode && "$apetool" encode --help 2>&1 | grep -q FLAC; then
    batch="$out/batch"
    rm -rf "$batch" && mkdir -p "$batch/ape" "$batch/flac"
    inputs=()
    while IFS= read -r f; do inputs+=("$f"); done < <(ls "$samples"/*.flac | LC_ALL=C sort)
    bytes=$(cat "${inputs[@]}" | wc -c)
    say "== batch conversion (${#inputs[@]} FLAC files, $bytes bytes, best of $runs, wall seconds; load $(load))"
    flac_loop() { for f in "${inputs[@]}"; do flac -8 -s -f -o "$batch/flac/$(basename "$f")" "$f" || return 1; done; }
    loop=$(best_time flac_loop) || loop=""
    printf '%-40s %9s %9s\n' "command" "s" "/loop"
    [ -n "$loop" ] && printf '%-40s %9s %9s\n' "a loop of flac -8 calls" "$loop" "1.000"
    for t in 1 "$jobs"; do
      if bt=$(best_time "$apetool" encode -q -f --output-dir "$batch/ape" --level 2000 -j "$t" "${inputs[@]}"); then
        printf '%-40s %9s %9s\n' "apetool encode --level 2000 -j $t" "$bt" "$([ -n "$loop" ] && ratio "$bt" "$loop")"
      else
        say "apetool encode of the batch with -j $t failed"
      fi
    done
  else
    say "(apetool encode takes no FLAC input yet: batch conversion skipped)"
  fi
fi

# --- rip checksums ----------------------------------------------------------
# A 60-minute CD image (the audio repeated, BENCH_CHECKSUM_MINUTES) as an APE
# file at level 2000 with a sheet of 4-minute tracks: apetool checksums of
# the sheet (every figure of every track and of the disc) against apetool
# decode of the image to standard output, with -j 1 and -j N. The image is
# made once through a pipe (no 600 MB WAV file) and kept in the audio cache.
if [[ "$skip" != *" checksums "* ]]; then
  say ""
  if has_command checksums; then
    minutes="${BENCH_CHECKSUM_MINUTES:-60}"
    image="$audio/image-${minutes}min.ape"
    if [ ! -s "$image" ]; then
      copies=$(python3 -c "import math; print(math.ceil($minutes * 60 / $seconds))")
      parts=()
      for ((c = 0; c < copies; c++)); do parts+=("$wav"); done
      sox -D "${parts[@]}" -t wav - trim 0 "$((minutes * 60))" | "$apetool" encode -q -f --level 2000 - -o "$image.tmp.ape" ||
        die "image encode failed"
      mv "$image.tmp.ape" "$image"
    fi
    sheet="$audio/image-${minutes}min.cue"
    {
      printf 'FILE "%s" WAVE\n' "$(basename "$image")"
      for ((t = 0; t * 4 < minutes; t++)); do
        printf '  TRACK %02d AUDIO\n    INDEX 01 %02d:00:00\n' $((t + 1)) $((t * 4))
      done
    } >"$sheet"
    say "== rip checksums of a ${minutes}-minute image ($(stat -c %s "$image") bytes, $(grep -c TRACK "$sheet") tracks; best of $runs, wall seconds; load $(load))"
    printf '%-44s %9s %9s\n' "command" "s" "/decode"
    for t in 1 "$jobs"; do
      dec=$(best_time "$apetool" decode -q -j "$t" "$image" -o -) || dec=""
      [ -n "$dec" ] && printf '%-44s %9s %9s\n' "apetool decode -j $t IMAGE -o - (to /dev/null)" "$dec" "1.000"
      if cs=$(best_time "$apetool" checksums -j "$t" "$sheet"); then
        printf '%-44s %9s %9s\n' "apetool checksums -j $t SHEET" "$cs" "$([ -n "$dec" ] && ratio "$cs" "$dec")"
      else
        say "apetool checksums -j $t failed"
      fi
    done
  else
    say "(apetool has no checksums command: rip checksums skipped)"
  fi
fi

# --- instruction counts -----------------------------------------------------
if [[ "$skip" != *" callgrind "* ]] && has_command encode && has_command decode; then
  say ""
  say "== instructions to decode the first ${cg_seconds} s (callgrind, Ir)"
  excerpt="$audio/excerpt-${seconds}s-${cg_seconds}s.wav"
  [ -s "$excerpt" ] || sox -D "$wav" "$excerpt" trim 0 "$cg_seconds"
  blocks=$(soxi -s "$excerpt")
  printf '%-16s %15s %12s  %s\n' "decoder" "Ir" "Ir/block" "top functions (self Ir share)"
  # The peers' decoders on the same excerpt, for scale.
  flac -8 -f -s -o "$out/excerpt.flac" "$excerpt"
  wavpack -hh -y -q "$excerpt" -o "$out/excerpt.wv"
  for peer in flac wvunpack; do
    cg="$results/callgrind-$peer.out"
    if [ "$peer" = flac ]; then cmd=(flac -d -f -s -o "$out/excerpt.wav" "$out/excerpt.flac"); else
      cmd=(wvunpack -y -q "$out/excerpt.wv" -o "$out/excerpt.wav"); fi
    valgrind --tool=callgrind --callgrind-out-file="$cg" "${cmd[@]}" >/dev/null 2>"$out/callgrind.err" || continue
    ir=$(grep -E '^(summary|totals):' "$cg" | head -1 | awk '{print $2}')
    printf '%-16s %15s %12s\n' "$peer" "$ir" "$(python3 -c "print(f'{$ir / $blocks:.1f}')")"
  done
  for level in 1000 2000 3000 4000 5000; do
    ape="$out/excerpt-$level.ape"
    "$apetool" encode -f -q "$excerpt" "$ape" --level "$level" >/dev/null 2>&1 || { say "$level: encode failed"; continue; }
    cg="$results/callgrind-$level.out"
    # One thread, so that the count is the decoder's work alone.
    cg_j=()
    takes_jobs decode && cg_j=(-j 1)
    valgrind --tool=callgrind --callgrind-out-file="$cg" "$apetool" decode -f -q "$ape" "$out/excerpt.wav" "${cg_j[@]}" \
      >/dev/null 2>"$out/callgrind.err" || { say "$level: decode under callgrind failed"; continue; }
    ir=$(grep -E '^(summary|totals):' "$cg" | head -1 | awk '{print $2}')
    callgrind_annotate --inclusive=no "$cg" 2>/dev/null >"$results/callgrind-$level.txt" || true
    top=$(python3 - "$results/callgrind-$level.txt" "$ir" <<'EOF'
import re, sys
path, total = sys.argv[1], int(sys.argv[2])
rows = []
for line in open(path, errors="replace"):
    m = re.match(r"\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(.*?)\s*$", line)
    if not m or ":" not in m.group(2):
        continue
    ir = int(m.group(1).replace(",", ""))
    name = m.group(2).split(":", 1)[1]
    name = re.sub(r"\s*\[[^\]]*\]$", "", name).replace("(anonymous namespace)::", "")
    name = "::".join(re.sub(r"\(.*", "", name).split("::")[-2:]) or name
    rows.append((ir, name))
rows.sort(reverse=True)
print(", ".join(f"{n} {100 * ir / total:.0f}%" for ir, n in rows[:4]))
EOF
)
    printf '%-16s %15s %12s  %s\n' "apetool $level" "$ir" "$(python3 -c "print(f'{$ir / $blocks:.1f}')")" "$top"
  done
fi

# --- kernel microbenchmarks -------------------------------------------------
if [[ "$skip" != *" kernels "* ]] && [ -x "$build/bin/bench_kernels" ]; then
  say ""
  say "== NN filter kernels (Google Benchmark, median of 5; taps per ns and per cycle)"
  json="$results/kernels.json"
  "$build/bin/bench_kernels" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2 --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
  python3 - "$json" <<'EOF'
import json, sys
data = json.load(open(sys.argv[1]))
ctx = data["context"]
print(f"estimated clock {float(ctx.get('estimated_clock_ghz', 0)):.2f} GHz, selected form: {ctx.get('selected_kernels')}")
rows = {}
filters = []
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    parts = b["run_name"].split("/")
    figures = (b["items_per_second"] / 1e9, b.get("taps_per_cycle", 0))
    if len(parts) == 2:
        filters.append((int(parts[1]), figures, b["real_time"]))
        continue
    kernel, form, order = parts
    rows.setdefault((form, int(order)), {})[kernel] = figures
forms = []
for form, _ in rows:
    if form not in forms:
        forms.append(form)
print("step: a dot product and an update per step; group: FilterGroup, four steps a pass (decoder);")
print("lagged: AdaptDot, an update and a dot product in one pass (encoder). Taps counted per step.")
print(f"{'form':8} {'order':>6} | {'dot/ns':>7} {'dot/cyc':>7} | {'adapt/ns':>8} {'adapt/cyc':>9} | {'step/ns':>7} {'step/cyc':>8} | {'group/ns':>8} {'group/cyc':>9} | {'lagged/ns':>9} {'lagged/cyc':>10}")
for form in forms:
    for (f, order), k in sorted(rows.items(), key=lambda r: r[0][1]):
        if f != form:
            continue
        d, a, s = k.get("DotProduct", (0, 0)), k.get("AdaptWeights", (0, 0)), k.get("FilterStep", (0, 0))
        g, l = k.get("FilterGroup", (0, 0)), k.get("AdaptDot", (0, 0))
        print(f"{form:8} {order:6} | {d[0]:7.2f} {d[1]:7.2f} | {a[0]:8.2f} {a[1]:9.2f} | {s[0]:7.2f} {s[1]:8.2f} | {g[0]:8.2f} {g[1]:9.2f} | {l[0]:9.2f} {l[1]:10.2f}")
print()
print(f"NnFilter::Decompress with the selected form ({ctx.get('selected_kernels')}), version 3990:")
print(f"{'order':>6} {'ns/value':>9} {'taps/ns':>8} {'taps/cyc':>9}")
for order, (per_ns, per_cycle), ns in sorted(filters):
    print(f"{order:6} {ns:9.2f} {per_ns:8.2f} {per_cycle:9.2f}")
EOF
fi

say ""
say "report: $report"
