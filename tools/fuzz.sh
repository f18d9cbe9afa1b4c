#!/usr/bin/env bash
# Random scripts against the game under AddressSanitizer and UBSan for as long
# as asked: tools/fuzz.sh [SECONDS] (default 600). One worker per core, each
# from its own seeds (HUEMUNCH_FUZZ_SEED sets the first; default: the time).
# Prints scripts, simulated steps and time; a failure prints the script and the
# command line that show it again, and the status is 1.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: tools/fuzz.sh [SECONDS]" >&2; exit 2; }
workers=${HUEMUNCH_FUZZ_WORKERS:-$(nproc)}
seed=${HUEMUNCH_FUZZ_SEED:-$(date +%s)}

"$top/tools/setup.sh" asan
exe="$top/build/asan/FuzzTest"
work=$(mktemp -d "${TMPDIR:-/tmp}/huemunch-fuzz.XXXXXX")
echo "fuzz: $workers workers for $seconds s from seed $seed; work in $work" >&2

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# Leaks inside libraries not ours (libcurl's libcrypto) are not findings.
export LSAN_OPTIONS="suppressions=$top/tools/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
start=$(date +%s)
pids=()
for ((w = 0; w < workers; ++w)); do
  mkdir -p "$work/$w"
  (cd "$work/$w" &&
    HUEMUNCH_FUZZ_SECONDS=$seconds HUEMUNCH_FUZZ_SEED=$((seed + w * 1000000000)) \
      "$exe" --gtest_filter=FuzzTest.AnyScreen >out.txt 2>err.txt) &
  pids+=($!)
done
failed=0
statuses=()
for ((w = 0; w < workers; ++w)); do
  status=0
  wait "${pids[$w]}" || status=$?
  statuses+=("$status")
done
elapsed=$(($(date +%s) - start))

scripts=0 steps=0
for ((w = 0; w < workers; ++w)); do
  line=$(grep -h '^fuzz: ' "$work/$w/err.txt" || true)
  if [[ -n "$line" ]]; then
    read -r _ s _ n _ <<<"$line"
    scripts=$((scripts + s)) steps=$((steps + n))
  fi
  if [[ ${statuses[$w]} -ne 0 ]]; then
    failed=1
    echo "--- worker $w failed (status ${statuses[$w]}); its files are in $work/$w:" >&2
    grep -A40 'Failure' "$work/$w/out.txt" >&2 || true
    grep -B2 -A30 'ERROR: \|runtime error' "$work/$w/err.txt" >&2 || true
    for f in "$work/$w"/fuzz-current-*.txt; do
      [[ -e "$f" ]] && { echo "--- the script it was playing ($f):" >&2; cat "$f" >&2; }
    done
  fi
done
echo "fuzz: $scripts scripts, $steps simulated steps in $elapsed s, $workers workers: $([[ $failed -eq 0 ]] && echo "no findings" || echo "FAILED")"
if ((failed)); then exit 1; fi
rm -rf "$work"
