#!/usr/bin/env bash
# A fuzzing campaign: builds every fuzz target with clang and libFuzzer (ASan, UBSan) into
# build-fuzz/, runs each in turn for SECONDS (or until FUZZ_RUNS executions) at low priority and
# prints a table of executions, coverage and findings. Exits non-zero on any finding; each
# finding's input is left in build-fuzz/findings/TARGET/, ready to be fixed and added to
# fuzz/corpus/TARGET/.
#   fuzz/run.sh SECONDS [TARGET...]      e.g. fuzz/run.sh 60 tiff ser
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
build=${FUZZ_BUILD_DIR:-build-fuzz}
runs=${FUZZ_RUNS:--1}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DKALVINOR_SANITIZE=ON -DKALVINOR_BUILD_APP=OFF -DKALVINOR_BUILD_TESTS=OFF \
  -DKALVINOR_BUILD_BENCH=OFF -DKALVINOR_BUILD_FUZZ=ON -DKALVINOR_FUZZ_ENGINE=libfuzzer >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

# The largest real capture holds frames of 4096 x 4096; no input may make a process grow past
# this, nor ask for it in one piece.
memory_mb=2048
# An input still running after 30 seconds is a finding (a hang); a large legal picture takes a
# second or two under the sanitizers, several times that on a busy machine.
slow=30
# Each input is written to a file for the readers: in memory where the machine offers it.
if [[ -d /dev/shm ]]; then cache=/dev/shm/kalvinor-fuzz-$UID; else cache=$PWD/$build/xdg-cache; fi
export XDG_CACHE_HOME=$cache
findings=0
printf '%-14s %12s %8s %8s %9s\n' target executions cov ft findings
for name in "${targets[@]}"; do
  work="$build/corpus/$name" found="$build/findings/$name" log="$build/logs/$name.log"
  mkdir -p "$work" "$found" "$(dirname "$log")"
  dict=()
  [[ -f fuzz/dict/$name.dict ]] && dict=(-dict="fuzz/dict/$name.dict")
  status=0
  nice -n 10 "$build/fuzz/fuzz_$name" "$work" "fuzz/corpus/$name" "${dict[@]}" \
    -max_total_time="$seconds" -runs="$runs" -rss_limit_mb=$memory_mb \
    -timeout=$slow -report_slow_units=$slow -artifact_prefix="$found/" -print_final_stats=1 \
    >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  count=$(find "$found" -type f | wc -l)
  ((status != 0 || count > 0)) && findings=$((findings + 1))
  printf '%-14s %12s %8s %8s %9s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" \
    "$count$( ((status != 0)) && echo " (exit $status, see $log)")"
done
exit $((findings > 0))
