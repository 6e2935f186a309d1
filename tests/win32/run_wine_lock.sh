#!/usr/bin/env bash
# The output-folder lock and the stale-temporary check across the two worlds:
# the Linux command line against a Windows program (lock_probe.exe, built from
# the same file-safety library as zodader.exe) under wine, in both orders.
#   1. The Linux command line, paused inside a conversion (holding the folder's
#      lock and a live temporary file full of bytes): the Windows program cannot
#      take the lock and removes no temporary; the conversion then ends normally.
#   2. The Windows program holding the lock and a live temporary: the Linux
#      command line refuses the folder and leaves the temporary alone, and its
#      extract (which looks for stale temporaries without the lock) leaves it too.
#   3. Runs killed in either world: their temporaries are removed by the next
#      run of the other world, and by the next run of the same world under wine,
#      which gets the same process id again.
#
# Needs: the Linux command line (build/release, or ZODADER_CLI), mingw-w64,
# wine, a C compiler.
#
#   ZODADER_CLI=...        the Linux command line (default build/release/src/app/cli/zodader)
#   ZODADER_WIN_BUILD=...  an already built Windows tree (default: build the preset)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
CLI=${ZODADER_CLI:-$ROOT/build/release/src/app/cli/zodader}
if [ -z "${ZODADER_WIN_BUILD:-}" ]; then
  (cd "$ROOT" && cmake --preset windows >/dev/null && cmake --build --preset windows)
  ZODADER_WIN_BUILD=$ROOT/build/windows
fi
PROBE=$ZODADER_WIN_BUILD/tests/win32/zodader_lock_probe.exe
for f in "$CLI" "$PROBE"; do
  [ -x "$f" ] || { echo "wine-lock: FAIL: $f is missing"; exit 1; }
done

WORK=$(mktemp -d /tmp/zodader-wine-lock.XXXXXX)
PIDS=()
cleanup() {
  set +e
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
  timeout 20 wineserver -k 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 143' INT TERM

export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= WINEARCH=win64
export LC_ALL=C.UTF-8 LANG=C.UTF-8
PASSED=0
FAILED=0
pass() { PASSED=$((PASSED + 1)); echo "ok: [$SECONDS s] $*"; }
fail() { FAILED=$((FAILED + 1)); echo "FAIL: [$SECONDS s] $*"; }
expect() {  # expect WHAT ACTUAL EXPECTED
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got '$2', expected '$3'"; fi
}
# A Linux path as the Windows program sees it (wine's Z: drive is the root).
win() { printf 'Z:%s' "${1//\//\\}"; }
probe() { wine "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }
# wait_for FILE: up to 60 s
wait_for() {
  for _ in $(seq 1 6000); do [ -e "$1" ] && return 0; sleep 0.01; done
  return 1
}
temporaries() { (cd "$1" && ls -1 | grep -c '\.zodader-[0-9]*-[0-9]*\.tmp$' || true); }

cc -shared -fPIC -O2 -o "$WORK/pause.so" "$ROOT/tests/win32/pause_preload.c" -ldl
timeout 120 wineboot -i >/dev/null 2>&1 || true
echo "wine-lock: [$SECONDS s] wine prefix ready"
GAME=$WORK/game
"$CLI" sample-game "$GAME" >/dev/null

# ---- 1. the Linux command line holds the folder ----
OUT=$WORK/out1
mkdir -p "$OUT"
ZODADER_PAUSE_UNTIL=$WORK/go1 LD_PRELOAD=$WORK/pause.so \
  "$CLI" convert --scope scenario --game "$GAME" --out "$OUT" >"$WORK/cli1.log" 2>&1 &
CLI_PID=$!
PIDS+=("$CLI_PID")
if wait_for "$WORK/go1.reached"; then
  expect "linux holds: a live temporary is there" "$(temporaries "$OUT")" 1
  set +e
  answer=$(probe try "$(win "$OUT")")
  status=$?
  set -e
  expect "linux holds: the Windows program finds the folder busy" "$answer/$status" "busy/1"
  expect "linux holds: the Windows program removes no temporary" "$(probe stale "$(win "$OUT")")" 0
  expect "linux holds: its temporary is still there" "$(temporaries "$OUT")" 1
  touch "$WORK/go1"
  set +e
  wait "$CLI_PID"
  status=$?
  set -e
  expect "linux holds: the conversion ends normally" "$status" 0
  expect "linux holds: only the database is left" "$(cd "$OUT" && ls -1 | tr '\n' ' ')" \
    "ulvseen.pdb "
else
  fail "the paused command line did not reach its first flush"
fi

# ---- 2. the Windows program holds the folder ----
OUT=$WORK/out2
mkdir -p "$OUT"
wine "$PROBE" hold "$(win "$OUT")" "$(win "$WORK/go2")" >"$WORK/probe2.log" 2>&1 &
PROBE_PID=$!
PIDS+=("$PROBE_PID")
if wait_for "$WORK/go2.reached"; then
  expect "windows holds: a live temporary is there" "$(temporaries "$OUT")" 1
  set +e
  "$CLI" convert --game "$GAME" --out "$OUT" >"$WORK/cli2.out" 2>"$WORK/cli2.err"
  status=$?
  set -e
  expect "windows holds: the command line refuses" "$status" 1
  if grep -q "another conversion is using the output folder" "$WORK/cli2.err"; then
    pass "windows holds: the command line says the folder is in use"
  else
    fail "windows holds: the command line's message: $(cat "$WORK/cli2.err")"
  fi
  expect "windows holds: its temporary is still there" "$(temporaries "$OUT")" 1
  expect "windows holds: the command line wrote no database" \
    "$(cd "$OUT" && ls -1 | grep -c '\.pdb$' || true)" 0
  touch "$WORK/go2"
  set +e
  wait "$PROBE_PID"
  status=$?
  set -e
  expect "windows holds: its write commits" "$status/$(cat "$OUT/ulvseen.pdb")" \
    "0/written under wine"
  expect "windows holds: the lock file goes with it" "$(cd "$OUT" && ls -1 | tr '\n' ' ')" \
    "ulvseen.pdb "
else
  fail "the Windows program did not take the lock: $(cat "$WORK/probe2.log")"
fi

# ---- 2b. the Linux side's stale-temporary check meets a live Windows temporary ----
# (extract looks for stale temporaries of its files without a folder lock)
OUT=$WORK/out2b
mkdir -p "$OUT"
wine "$PROBE" hold "$(win "$OUT")" "$(win "$WORK/go2b")" SEEN163.TXT >"$WORK/probe2b.log" 2>&1 &
PROBE_PID=$!
PIDS+=("$PROBE_PID")
if wait_for "$WORK/go2b.reached"; then
  set +e
  "$CLI" extract "$GAME" "$OUT" >/dev/null 2>"$WORK/extract2b.err"
  status=$?
  set -e
  expect "windows writes: extract runs beside it" "$status" 0
  expect "windows writes: extract leaves its live temporary" "$(temporaries "$OUT")" 1
  touch "$WORK/go2b"
  set +e
  wait "$PROBE_PID"
  status=$?
  set -e
  expect "windows writes: its write commits after all" "$status/$(cat "$OUT/SEEN163.TXT")" \
    "0/written under wine"
else
  fail "the Windows program did not start writing: $(cat "$WORK/probe2b.log")"
fi

# ---- 3. killed runs: their leftovers are proven stale by their lock ----
OUT=$WORK/out3
mkdir -p "$OUT"
for round in 1 2; do
  wine "$PROBE" hold "$(win "$OUT")" "$(win "$WORK/never")" >/dev/null 2>&1 &
  PROBE_PID=$!
  PIDS+=("$PROBE_PID")
  rm -f "$WORK/never.reached"
  if ! wait_for "$WORK/never.reached"; then
    fail "killed windows run $round: it did not start writing"
    break
  fi
  kill -9 "$PROBE_PID"
  wait "$PROBE_PID" 2>/dev/null || true
  expect "killed windows run $round: its temporary is left" "$(temporaries "$OUT")" 1
  if [ "$round" = 1 ]; then
    # The next Windows run (with, under wine, very likely the same process id).
    expect "killed windows run: the next Windows run removes its temporary" \
      "$(probe stale "$(win "$OUT")")" 1
  else
    "$CLI" convert --scope scenario --game "$GAME" --out "$OUT" >/dev/null 2>&1 || true
    expect "killed windows run: the Linux command line removes its temporary" \
      "$(temporaries "$OUT")" 0
  fi
done
rm -rf "$OUT" && mkdir -p "$OUT"
ZODADER_PAUSE_UNTIL=$WORK/never3 LD_PRELOAD=$WORK/pause.so \
  "$CLI" convert --scope scenario --game "$GAME" --out "$OUT" >/dev/null 2>&1 &
CLI_PID=$!
PIDS+=("$CLI_PID")
if wait_for "$WORK/never3.reached"; then
  kill -9 "$CLI_PID"
  wait "$CLI_PID" 2>/dev/null || true
  left=$(temporaries "$OUT")
  if [ "$left" -ge 1 ]; then pass "killed linux run: its temporaries are left ($left)"; else
    fail "killed linux run: no temporary left"
  fi
  expect "killed linux run: the Windows program removes them" "$(probe stale "$(win "$OUT")")" \
    "$left"
  expect "killed linux run: the Windows program takes its lock" "$(probe try "$(win "$OUT")")" \
    acquired
else
  fail "the paused command line did not reach its first flush"
fi

echo "wine-lock: $PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
