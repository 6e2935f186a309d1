#!/usr/bin/env bash
# Builds one libFuzzer target with the `fuzz` preset and runs it for SECONDS
# seconds from its seed corpus (fuzz/seeds/TARGET, if present). Exits non-zero
# on any finding: a crash, a sanitizer report, a leak, a time-out or running
# out of memory. Findings are kept in build/fuzz/findings/TARGET/.
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]
# With ZODADER_FUZZ_NO_BUILD=1 the target is taken as built (fuzz/run_all.sh
# builds every target once, then runs them side by side).
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: fuzz/run.sh TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
cd "$(dirname "$0")/.."

if [ "${ZODADER_FUZZ_NO_BUILD:-0}" != 1 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target "$target"
fi

findings="build/fuzz/findings/$target"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$findings"
if [ -d "fuzz/seeds/$target" ]; then cp "fuzz/seeds/$target"/* "$corpus"/; fi
if [ -d "fuzz/crashers/$target" ]; then
  find "fuzz/crashers/$target" -type f ! -name '*.md' -exec cp {} "$corpus"/ \;
fi

echo "fuzzing $target for ${seconds}s"
"build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$corpus"
echo "$target: no finding in ${seconds}s"
