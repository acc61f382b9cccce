#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/
# and runs each for SECONDS, in parallel as far as the cores allow.
#
#   fuzz/run.sh SECONDS [TARGET...]     targets: header tag decode api wav cue cue_play plugin convert position replaygain riplog gst
#
# Corpora grow in $FUZZ_WORK (default build-fuzz/work/<target>/corpus),
# starting from fuzz/seeds/<target> and fuzz/corpus/<target>. Findings
# (crash-*, leak-*, timeout-*, oom-*) land in $FUZZ_WORK/<target>/. The
# exit status is 1 when any target found something.
#
# FUZZ_FORK=N runs each target in libFuzzer's fork mode with N workers that
# carry on past a finding (for long runs); FUZZ_BUILD_DIR moves the build;
# FUZZ_SEEDS_ONLY=1 leaves fuzz/corpus out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
all_targets=(header tag decode api wav cue cue_play plugin convert position replaygain riplog gst)

if (($# < 1)) || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh SECONDS [TARGET...]   (targets: ${all_targets[*]})" >&2
  exit 2
fi
seconds="$1"
shift
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "fuzz/run.sh: unknown target '$t'" >&2; exit 2; }
done

build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
work="${FUZZ_WORK:-$build/work}"
jobs="$(nproc)"
fork="${FUZZ_FORK:-0}"

# The libraries are instrumented for coverage too; the targets add the
# fuzzer's main.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPE_FUZZ=ON -DAPE_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$build" -j"$jobs" --target "${build_targets[@]}" >"$build/fuzz-build.log" 2>&1 || {
  tail -n 40 "$build/fuzz-build.log" >&2
  echo "fuzz/run.sh: build failed (log: $build/fuzz-build.log)" >&2
  exit 1
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local t="$1" dir="$work/$1"
  mkdir -p "$dir/corpus"
  local inputs=("$dir/corpus")
  # The committed corpora take minutes to load for the slow targets: short
  # runs (FUZZ_SEEDS_ONLY=1) start from the seeds alone.
  [ -d "$root/fuzz/corpus/$t" ] && [ "${FUZZ_SEEDS_ONLY:-0}" = 0 ] && inputs+=("$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/seeds/$t" ] && inputs+=("$root/fuzz/seeds/$t")
  local options=(-max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=256 -timeout=20
                 -max_len=262144 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$dir/")
  [ -f "$root/fuzz/dict/$t.dict" ] && options+=(-dict="$root/fuzz/dict/$t.dict")
  if ((fork > 0)); then
    options+=(-fork="$fork" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  (cd "$dir" && "$build/bin/fuzz_$t" "${options[@]}" "${inputs[@]}") >"$dir/log" 2>&1
}

# One process per target (fork mode: FUZZ_FORK workers each), at most as many
# at once as there are cores.
per_target=$((fork > 0 ? fork : 1))
slots=$((jobs / per_target))
((slots >= 1)) || slots=1
declare -A status
pids=()
names=()
for t in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= slots)); do sleep 1; done
  rm -f "$work/$t"/{crash,leak,timeout,oom,slow-unit}-* 2>/dev/null || true
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then status[${names[$i]}]=0; else status[${names[$i]}]=$?; fi
done

failed=0
printf '%-8s %12s %8s %10s  %s\n' target executions corpus bytes findings
for t in "${targets[@]}"; do
  dir="$work/$t"
  execs="$(grep -aoE 'stat::number_of_executed_units: *[0-9]+' "$dir/log" | grep -oE '[0-9]+$' | tail -n1 || true)"
  [ -n "$execs" ] || execs="$(grep -aoE '^#[0-9]+' "$dir/log" | tr -d '#' | sort -n | tail -n1 || true)"
  files="$(find "$dir/corpus" -type f | wc -l)"
  bytes="$(du -sb "$dir/corpus" | cut -f1)"
  findings="$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
  printf '%-8s %12s %8s %10s  %s\n' "$t" "${execs:-?}" "$files" "$bytes" "$findings"
  if ((findings > 0)) || [ "${status[$t]}" != 0 ]; then
    failed=1
    echo "fuzz/run.sh: $t: exit status ${status[$t]}, findings in $dir (log: $dir/log)" >&2
    grep -aE 'ERROR: |runtime error|SUMMARY' "$dir/log" | head -n 5 >&2 || true
  fi
done
exit "$failed"
