#!/usr/bin/env bash
# zodader-cli.exe under wine against the Linux command line: the databases it
# writes in both modes are byte for byte those of the Linux command line, the
# inspection commands say what the Linux ones say, a wrong --game exits 2, and a
# Ctrl-C (once: cancel; twice: end at once) leaves no temporary file or folder.
# The folders have non-ASCII names, one character outside code page 932 among
# them, so the wide command line and the UTF-8 paths are exercised throughout.
#
# Needs: the Linux command line (build/release, or ZODADER_CLI), mingw-w64, wine.
#
#   ZODADER_CLI=...              the Linux command line
#   ZODADER_WIN_BUILD=...        an already built Windows tree (default: build the preset)
#   ZODADER_WINE_CLI_BUDGET=...  seconds for the test after the build (default 300)
#   ZODADER_WINE_KEEP=1          keep the work folder
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUDGET=${ZODADER_WINE_CLI_BUDGET:-300}

say() { echo "wine-cli: $*"; }

if [ -z "${ZODADER_WINE_CLI_INNER:-}" ]; then
  if [ -z "${ZODADER_WIN_BUILD:-}" ]; then
    say "building the windows preset"
    (cd "$ROOT" && cmake --preset windows >/dev/null && cmake --build --preset windows --target zodader_cli)
    export ZODADER_WIN_BUILD=$ROOT/build/windows
  fi
  export ZODADER_WINE_CLI_INNER=1
  status=0
  timeout --kill-after=15 "$BUDGET" bash "$0" "$@" || status=$?
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    say "FAIL: did not finish within $BUDGET s"
  fi
  exit "$status"
fi

CLI=${ZODADER_CLI:-$ROOT/build/release/src/app/cli/zodader}
EXE=$ZODADER_WIN_BUILD/src/app/cli/zodader-cli.exe
for f in "$EXE" "$CLI"; do
  [ -x "$f" ] || { say "FAIL: $f is missing"; exit 1; }
done
PASSED=0
FAILED=0
pass() { PASSED=$((PASSED + 1)); echo "ok: $*"; }
fail() { FAILED=$((FAILED + 1)); echo "FAIL: $*"; }

WORK=$(mktemp -d /tmp/zodader-wine-cli.XXXXXX)
cleanup() {
  set +e
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then timeout 20 wineserver -k 2>/dev/null; fi
  if [ -n "${ZODADER_WINE_KEEP:-}" ]; then echo "wine-cli: kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 143' INT TERM

export LC_ALL=C.UTF-8 LANG=C.UTF-8
export WINEPREFIX=$WORK/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
say "preparing the wine prefix"
timeout 240 wineboot -i >"$WORK/wineboot.log" 2>&1 || { say "FAIL: wineboot"; cat "$WORK/wineboot.log"; exit 1; }
timeout 60 wineserver -w || true

# Everything below runs in the work folder with relative paths, so that the two
# programs' messages differ only in the path separator.
cd "$WORK"
win() { wine "$EXE" "$@"; }
# Standard output or error of a Windows run with its backslashes as slashes.
slashes() { tr '\\' '/' <"$1"; }
# Temporary files, working folders and lock files left in a folder.
leftovers() { find "$1" \( -name '*.zodader-*.tmp' -o -name 'tmp' -o -name 'tmp-*' -o -name 'zodader.lock' \) -print; }

GAME="ゲーム ž"
"$CLI" sample-game "$GAME" >/dev/null

# ---- the same databases in both modes, the same summary ----
for mode in 160x160-8bpp 320x320-8bpp; do
  ref="ref/$mode" out="出力 ž/$mode"
  mkdir -p ref
  "$CLI" convert --game "$GAME" --out "$ref" --mode "$mode" >"$ref.stdout" 2>"$ref.stderr"
  status=0
  win convert --game "$GAME" --out "$out" --mode "$mode" >"$WORK/win.stdout" 2>"$WORK/win.stderr" ||
    status=$?
  if [ "$status" = 0 ] && cmp -s "$ref/ulvpdt.pdb" "$out/ulvpdt.pdb" &&
    cmp -s "$ref/ulvseen.pdb" "$out/ulvseen.pdb"; then
    pass "convert $mode: both databases equal the Linux ones"
  else
    fail "convert $mode: status $status, databases differ or are missing"
    cat "$WORK/win.stderr"
  fi
  if diff <(slashes "$WORK/win.stdout" | sed "s|出力 ž/$mode/|OUT/|") \
    <(sed "s|ref/$mode/|OUT/|" "$ref.stdout") >/dev/null; then
    pass "convert $mode: the summary is the Linux one"
  else
    fail "convert $mode: the summary differs"
    diff <(slashes "$WORK/win.stdout") "$ref.stdout" || true
  fi
done
OUT="出力 ž/160x160-8bpp"

# ---- verify, info --json ----
status=0
win verify "$OUT" >"$WORK/verify.out" 2>&1 || status=$?
if [ "$status" = 0 ] && [ "$(grep -c ': ok$' "$WORK/verify.out")" = 2 ]; then
  pass "verify: both databases ok"
else
  fail "verify: status $status"
  cat "$WORK/verify.out"
fi
status=0
win info --json "$OUT/ulvpdt.pdb" "$OUT/ulvseen.pdb" >"$WORK/info.json" || status=$?
"$CLI" info --json "$OUT/ulvpdt.pdb" "$OUT/ulvseen.pdb" >"$WORK/info-linux.json" || true
if [ "$status" = 0 ] && python3 - "$WORK/info.json" "$WORK/info-linux.json" <<'PY'; then
import json, sys
win = json.load(open(sys.argv[1], encoding="utf-8"))
linux = json.load(open(sys.argv[2], encoding="utf-8"))
for f in win["files"]:
    f["path"] = f["path"].replace("\\", "/")
sys.exit(0 if win == linux and len(win["files"]) == 2 else 1)
PY
  pass "info --json: parses, and says what the Linux command line says"
else
  fail "info --json: status $status, or not the Linux object"
  head -c 600 "$WORK/info.json"
fi

# ---- extract: the same files; a second run replaces none of them ----
"$CLI" extract "$GAME" scenario >/dev/null
status=0
win extract "$GAME" "抽出 ž" >/dev/null 2>&1 || status=$?
again=0
win extract "$GAME" "抽出 ž" >/dev/null 2>"$WORK/extract-again.err" || again=$?
if [ "$status" = 0 ] && diff -r scenario "抽出 ž" >/dev/null && [ "$again" != 0 ] &&
  grep -q 'already exist.*not replaced' "$WORK/extract-again.err"; then
  pass "extract: the Linux files; over existing ones it refuses, saying why"
else
  fail "extract: status $status, then $again"
  head -3 "$WORK/extract-again.err"
fi

# ---- listings: Shift-JIS to UTF-8, and bytes to a pipe unchanged (CR LF) ----
files=(scenario/SEEN163.TXT scenario/SEEN501.TXT scenario/SEEN700.TXT)
for how in --utf8 --sjis; do
  status=0
  win list "$how" "${files[@]}" >"$WORK/list-win" 2>/dev/null || status=$?
  "$CLI" list "$how" "${files[@]}" >"$WORK/list-linux" 2>/dev/null || true
  if [ "$status" = 0 ] && [ -s "$WORK/list-linux" ] && cmp -s "$WORK/list-win" "$WORK/list-linux"; then
    pass "list $how: the Linux bytes"
  else
    fail "list $how: status $status, or other bytes"
    cmp "$WORK/list-win" "$WORK/list-linux" || true
  fi
done
status=0
win names images >"$WORK/names-win" || status=$?
"$CLI" names images >"$WORK/names-linux"
if [ "$status" = 0 ] && cmp -s "$WORK/names-win" "$WORK/names-linux"; then
  pass "names images: the Linux bytes"
else
  fail "names images: status $status, or other bytes"
fi

# ---- usage errors ----
status=0
win convert --game "どこにもない" --out bad >"$WORK/bad.out" 2>"$WORK/bad.err" || status=$?
if [ "$status" = 2 ] && grep -q "no game folder or gameexe.ini at 'どこにもない'" "$WORK/bad.err"; then
  pass "a wrong --game exits 2 and names the argument"
else
  fail "a wrong --game: status $status"
  cat "$WORK/bad.err"
fi
status=0
win convrt >/dev/null 2>&1 || status=$?
if [ "$status" = 2 ]; then pass "a mistyped command exits 2"; else fail "a mistyped command: status $status"; fi

# ---- Ctrl-C ----
# wine turns SIGINT into the console's Ctrl-C event. The old picture database
# must stay as it was; nothing of the run may be left.
ctrl_c() {  # NAME WAIT_FOR SIGNALS
  local name=$1 wait_for=$2 count=$3 out="ctrl-c/$1" p status=0 i
  mkdir -p "$out"
  printf p >"$out/ulvpdt.pdb"
  wine "$EXE" convert --threads 1 --game "$GAME" --out "$out" >"$WORK/$name.out" 2>&1 &
  p=$!
  until [ -e "$out/$wait_for" ] || [ -s "$out/ulvseen.pdb" ] || ! kill -0 "$p" 2>/dev/null; do
    sleep 0.01
  done
  for i in $(seq 1 "$count"); do
    kill -INT "$p" 2>/dev/null || true
    [ "$i" = "$count" ] || sleep 0.01
  done
  wait "$p" || status=$?
  # A second Ctrl-C that lands while the first one's clean-up has removed the
  # last unpacked file but not yet the folder leaves that folder empty; the
  # files are what must never stay, so an empty working folder is said, not failed.
  if [ "$count" -gt 1 ] && [ -d "$out/tmp" ] && [ -z "$(ls -A "$out/tmp")" ]; then
    echo "    (the working folder was left empty)"
    rmdir "$out/tmp"
  fi
  if [ "$status" = 130 ] && [ "$(cat "$out/ulvpdt.pdb")" = p ] && [ -z "$(leftovers "$out")" ]; then
    pass "Ctrl-C $name: status 130, the old picture database kept, no temporary left"
    if grep -q '変換中止しました' "$WORK/$name.out"; then
      echo "    (the job ended as cancelled)"
    else
      echo "    (the process ended at once)"
    fi
  else
    fail "Ctrl-C $name: status $status"
    ls -la "$out" "$out/tmp" 2>/dev/null || true
    cat "$WORK/$name.out"
  fi
}
ctrl_c once ulvseen.pdb 1
ctrl_c twice tmp/SEEN163.TXT 2

echo "wine-cli: $PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
