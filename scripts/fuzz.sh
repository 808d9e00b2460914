#!/usr/bin/env bash
# Builds the fuzz flavour and runs every libFuzzer target (or the ones named)
# on its committed seeds for a fixed time each, or for a fixed number of
# executions when KTR_FUZZ_RUNS is set (the time, when not 0, still caps it):
#   ./scripts/fuzz.sh [seconds per target] [target...]
#   KTR_FUZZ_RUNS=10000000 ./scripts/fuzz.sh 0 processor_state
# The growing corpus stays in build/fuzz/corpus/<target>; an input that breaks
# an invariant or crashes lands in build/fuzz/findings/<target>/ and fails the
# run. Prints each target's executions, executions per second and coverage.
# KTR_FUZZ_JOBS=N runs each target in N processes at once that share its
# corpus (KTR_FUZZ_RUNS is then split between them); their logs go to
# build/fuzz/<target>.jobs/ and the figures printed are their sums.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"; shift || true
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=(processor_state controller_state number_text wav_reader preset_file settings_file)
fi
root="$(realpath -m "${KTR_BUILD_ROOT:-build}")"
seeds="$PWD/tests/fuzz/corpus"
[ -n "${KTR_FUZZ_NO_BUILD:-}" ] || ./scripts/build.sh fuzz >/dev/null
bin="$root/fuzz/tests/fuzz"
# The file readers' scratch files go to memory where the machine has it.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

jobs="${KTR_FUZZ_JOBS:-1}"
limit=()
if [ "$seconds" != 0 ]; then limit+=(-max_total_time="$seconds"); fi
if [ -n "${KTR_FUZZ_RUNS:-}" ]; then limit+=(-runs="$(( (KTR_FUZZ_RUNS + jobs - 1) / jobs ))"); fi

status=0
for t in "${targets[@]}"; do
  corpus="$root/fuzz/corpus/$t"
  findings="$root/fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  log="$root/fuzz/$t.log"
  start=$(date +%s)
  flags=("${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/")
  stats=("$log")
  if [ "$jobs" -gt 1 ]; then
    # Each job writes its own fuzz-<n>.log into the folder it runs in.
    logs="$root/fuzz/$t.jobs"
    rm -rf "$logs"; mkdir -p "$logs"
    if (cd "$logs" && "$bin/${t}_fuzz" -jobs="$jobs" -workers="$jobs" "${flags[@]}" \
          "$corpus" "$seeds/$t") >"$log" 2>&1; then
      result=ok
    else
      result=FAILED; status=1
    fi
    # The figures come from the jobs' own logs: libFuzzer may also echo them
    # into the main log, and counting both would double every figure.
    stats=("$logs"/fuzz-*.log)
  elif "$bin/${t}_fuzz" "${flags[@]}" "$corpus" "$seeds/$t" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED; status=1
  fi
  # Sums over the jobs (one job: its own figures); the coverage is the
  # highest any job reached.
  runs=$(cat "${stats[@]}" | grep -ao 'stat::number_of_executed_units: *[0-9]*' | grep -o '[0-9]*$' | awk '{s+=$1} END {print s+0}')
  speed=$(cat "${stats[@]}" | grep -ao 'stat::average_exec_per_sec: *[0-9]*' | grep -o '[0-9]*$' | awk '{s+=$1} END {print s+0}')
  cov=$(cat "${stats[@]}" | grep -ao 'cov: [0-9]* ft: [0-9]*' | sort -t' ' -k2,2n -k4,4n | tail -1 || true)
  printf '%-18s %-6s %12s execs %8s/s  %s  (%d s)\n' "$t" "$result" "${runs:-0}" "${speed:-0}" "$cov" \
    $(( $(date +%s) - start ))
  if [ "$result" = FAILED ]; then grep -aE 'invariant broken|ERROR|SUMMARY|Test unit written' "$log" | head -5; fi
done
exit $status
