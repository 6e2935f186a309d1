#!/usr/bin/env bash
# Differential test of the developer listing: zodader's output against the
# independent Python reference, byte for byte.
#
#   diff_listing.sh ZODADER [SEED]
#
# 1. the sample game: seen.dmp of `convert --scope scenario --listing` against
#    the reference's listing of the archive as the reference unpacks it, and
#    `zodader list` of each of the 77 files zodader unpacked;
# 2. generated files (gen_listing_cases.py with SEED, default fixed): edge
#    sizes, byte soup, instruction mixes, buffer-end cases;
# 3. a file that does not exist: refused (exit 2), nothing listed.
set -euo pipefail

zodader=$(realpath "$1")
seed=${2:-20240601}
here=$(cd "$(dirname "$0")" && pwd)
python=${PYTHON:-python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0

"$zodader" sample-game "$work/game" >/dev/null
mkdir -p "$work/run/out"
"$zodader" convert --game "$work/game" --out "$work/run/out" --scope scenario --listing \
  >/dev/null 2>&1
# The reference unpacks the archive itself: the program's unpacker is not
# trusted to give the listing its input.
"$python" "$here/ref_cache.py" --in game="$work/game" -- listing_reference.py --dump-game "$work/game" \
  >"$work/ref.dmp" 2>/dev/null
if cmp -s "$work/ref.dmp" "$work/run/seen.dmp"; then
  echo "seen.dmp of the sample game: identical ($(wc -c <"$work/ref.dmp") bytes)"
else
  echo "seen.dmp of the sample game differs from the reference:"
  cmp "$work/ref.dmp" "$work/run/seen.dmp" || true
  status=1
fi
"$python" "$here/compare_listing.py" "$zodader" "$work"/run/out/tmp/*.TXT || status=1

"$python" "$here/gen_listing_cases.py" "$work/cases" "$seed"
# shellcheck disable=SC2046  # the generated names hold no blanks
(cd "$work/cases" && "$python" "$here/compare_listing.py" "$zodader" $(cat files.lst)) || status=1

set +e
"$zodader" list "$work/missing/SEEN999.TXT" >"$work/missing.out" 2>/dev/null
missing_status=$?
set -e
if [ "$missing_status" -eq 2 ] && [ ! -s "$work/missing.out" ]; then
  echo "a missing file: refused, nothing listed"
else
  echo "a missing file: exit $missing_status, $(wc -c <"$work/missing.out") bytes listed (expected a refusal)"
  status=1
fi

exit $status
