#!/usr/bin/env bash
# Differential test of the scenario converter: every archive below is converted by
# `zodader convert --scope scenario` and by the independent Python reference, and the
# two ulvseen.pdb files must be equal byte for byte (or both conversions must stop on
# a limit and write nothing). The count of unknown-picture warnings must agree too.
#
#   diff_scenarios.sh ZODADER [WORK_DIR] [EXTRA_SEEDS]
#
# EXTRA_SEEDS (default 0) adds that many more random-mix archives.
set -euo pipefail

zodader=${1:?usage: diff_scenarios.sh ZODADER [WORK_DIR] [EXTRA_SEEDS]}
here=$(cd "$(dirname "$0")" && pwd)
work=${2:-}
extra=${3:-0}
if [[ -z $work ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

# The interpreter itself: a launcher script in front of it (a version manager's) costs
# more than a short reference run, and this script starts Python about 80 times.
python=$(python3 -c 'import sys; print(sys.executable)')

# The reference's own copies of the name tables, not the converter's.
"$python" "$here/name_tables.py" --check
"$python" "$here/name_tables.py" images >"$work/images.txt"
"$python" "$here/name_tables.py" scenarios >"$work/scenarios.txt"

start=$(date +%s)
jobs_max=$(nproc 2>/dev/null || echo 4)

# compare NAME GAME_DIR: convert GAME_DIR both ways and compare
compare() {
  local name=$1 game=$2 dir="$work/$1"
  mkdir -p "$dir"
  local ours_rc=0 ref_rc=0
  "$zodader" convert --game "$game" --out "$dir/ours" --scope scenario >"$dir/ours.log" 2>&1 || ours_rc=$?
  # through the cache of the reference's results (a plain run without ZODADER_REFERENCE_CACHE)
  "$python" "$here/ref_cache.py" --in game="$game" --in images="$work/images.txt" \
    --in scenarios="$work/scenarios.txt" --out pdb="$dir/ref.pdb" --out trace="$dir/trace.txt" \
    -- scenario_reference.py --game "$game" --images "$work/images.txt" \
    --scenarios "$work/scenarios.txt" --out "$dir/ref.pdb" --trace "$dir/trace.txt" \
    >"$dir/ref.log" 2>&1 || ref_rc=$?
  local ours_db="$dir/ours/ulvseen.pdb"
  if [[ $ref_rc -eq 3 ]]; then
    if [[ -e $ours_db || $ours_rc -eq 0 ]]; then
      echo "FAIL $name: the reference stops ($(head -1 "$dir/ref.log")), ours wrote a database (rc $ours_rc)"
    else
      echo "ok   $name (both stop: $(head -1 "$dir/ref.log" | sed 's/^stopped: //'))"
    fi
    return
  fi
  if [[ $ref_rc -ne 0 ]]; then
    echo "FAIL $name: the reference failed (rc $ref_rc)"
    tail -5 "$dir/ref.log"
    return
  fi
  if [[ ! -e $ours_db ]]; then
    echo "FAIL $name: ours wrote no database (rc $ours_rc)"
    tail -3 "$dir/ours.log"
    return
  fi
  if ! "$python" "$here/compare_pdb.py" "$ours_db" "$dir/ref.pdb" "$dir/trace.txt" >"$dir/diff.txt"; then
    echo "FAIL $name: the databases differ"
    sed 's/^/     /' "$dir/diff.txt"
    return
  fi
  local ours_unknown ref_unknown
  ours_unknown=$(grep -ao $'\xe6\x9c\xaa\xe7\x9f\xa5\xe3\x81\xaePDT\xe5\x90\x8d\\[' "$dir/ours.log" | wc -l || true)
  ref_unknown=$(sed -n 's/^unknown-pictures //p' "$dir/ref.log")
  if [[ $ours_unknown -ne $ref_unknown ]]; then
    echo "FAIL $name: $ours_unknown unknown-picture warnings, the reference counts $ref_unknown"
    return
  fi
  echo "ok   $name ($(stat -c %s "$ours_db") bytes, $ref_unknown unknown picture lookups)"
}

# Every case runs in the background into its own result file.
names=()
launch() {
  local name=$1
  shift
  names+=("$name")
  mkdir -p "$work/$name"
  ("$@" >"$work/$name/result.txt" 2>&1 || echo "FAIL $name: the case itself failed" >>"$work/$name/result.txt") &
  while (($(jobs -rp | wc -l) >= jobs_max)); do wait -n || true; done
}

sample() {
  "$zodader" sample-game "$work/sample/game" >/dev/null 2>&1
  compare sample "$work/sample/game"
}
gen() {
  local case=$1 seed=$2 name="$1-$2"
  "$python" "$here/gen_scenarios.py" --images "$work/images.txt" --scenarios "$work/scenarios.txt" \
    "$work/$name/game" "$case" "$seed"
  compare "$name" "$work/$name/game"
}

# The sample game of `zodader sample-game`, then the generated archives.
launch sample sample
for seed in 1 2 3 4 5 6; do launch "mix-$seed" gen mix "$seed"; done
launch mix-big-1 gen mix-big 1
for case in edges split damaged-archive truncated short-header no-table-file random-bytes; do
  for seed in 1 2; do launch "$case-$seed" gen "$case" "$seed"; done
done
for case in directory-too-long negative-count entry-outside packed-outside count-0 over-3mib texts-65535 texts-65536 records-31 \
  records-32 const-7fff const-8000 const-by-name const-8000-items large-files; do
  launch "$case-1" gen "$case" 1
done
for ((seed = 100; seed < 100 + extra; seed++)); do launch "mix-$seed" gen mix "$seed"; done
wait

failures=0
for name in "${names[@]}"; do
  cat "$work/$name/result.txt"
  if grep -q '^FAIL' "$work/$name/result.txt" || ! grep -q '^ok' "$work/$name/result.txt"; then
    failures=$((failures + 1))
  fi
done
echo "${#names[@]} archives, $failures failure(s), $(($(date +%s) - start)) s"
[[ $failures -eq 0 ]]
