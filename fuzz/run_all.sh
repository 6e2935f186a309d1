#!/usr/bin/env bash
# Builds every libFuzzer target with the `fuzz` preset, then runs them all at the
# same time for SECONDS seconds each (fuzz/run.sh). Exits non-zero if any target
# has a finding; each target's output is in build/fuzz/logs/TARGET.log.
#   fuzz/run_all.sh [SECONDS]
# ZODADER_FUZZ_NICE=N runs the targets at that niceness: their time is fixed, so on
# a busy machine (CI) they take only the processor time the other jobs leave.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."

# target and its libFuzzer options
targets=(
  "archive_fuzz"
  "walker_fuzz -max_len=65536"
  "listing_fuzz -max_len=65536"
  "pdt_fuzz -max_len=1048576"
  "record_fuzz -max_len=8192"
  "pdb_fuzz -max_len=65536"
  "render_fuzz -max_len=65536"
  "passes_fuzz -max_len=16384"
  "output_code_fuzz -max_len=16384"
  "inspect_fuzz -max_len=65536"
)

cmake --preset fuzz >/dev/null
names=()
for t in "${targets[@]}"; do names+=("${t%% *}"); done
cmake --build --preset fuzz --target "${names[@]}"

logs=build/fuzz/logs
mkdir -p "$logs"
pids=()
for t in "${targets[@]}"; do
  read -r -a args <<<"$t"
  ZODADER_FUZZ_NO_BUILD=1 nice -n "${ZODADER_FUZZ_NICE:-0}" fuzz/run.sh "${args[0]}" "$seconds" "${args[@]:1}" \
    >"$logs/${args[0]}.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "$name: no finding in ${seconds}s ($(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log") runs)"
  else
    echo "$name: FINDING (see $logs/$name.log and build/fuzz/findings/$name/)"
    tail -30 "$logs/$name.log"
    failed=1
  fi
done
exit $failed
