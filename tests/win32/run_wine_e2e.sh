#!/usr/bin/env bash
# End-to-end test of the Win32 program under wine: builds the "windows" preset,
# starts zodader.exe on a generated sample game under Xvfb (with openbox, so that
# windows have frames in the screenshots), works its dialog through the driver
# program and compares every database it writes byte for byte with what the Linux
# command line writes for the same game, mode and scope.
#
# Needs: the Linux command line (build/release, or ZODADER_CLI), mingw-w64, wine,
# Xvfb, openbox, xdotool, ImageMagick's import, fonts-ipafont-gothic.
# Screenshots (main window, About box, the refusal's message box) go to
# build/wine-artifacts/. The run after the build is time-boxed.
#
#   ZODADER_CLI=...          the Linux command line (default build/release/src/app/cli/zodader)
#   ZODADER_WIN_BUILD=...    an already built Windows tree (default: build the preset)
#   ZODADER_WINE_BUDGET=...  seconds for the test after the build (default 480)
#   ZODADER_WINE_KEEP=1      keep the work folder (prefix, game, outputs) for a look
#   ZODADER_WINE_TIMING=1    fail when the program is more than 1.5 x slower than
#                            the job without its window (else reported only)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUDGET=${ZODADER_WINE_BUDGET:-480}

say() {
  if [ -n "${START_TIME:-}" ]; then
    echo "wine-e2e: [$(($(date +%s) - START_TIME)) s] $*"
  else
    echo "wine-e2e: $*"
  fi
}

# The build comes first, outside the time box; then the test runs under timeout.
if [ -z "${ZODADER_WINE_E2E_INNER:-}" ]; then
  if [ -z "${ZODADER_WIN_BUILD:-}" ]; then
    say "building the windows preset"
    (cd "$ROOT" && cmake --preset windows >/dev/null && cmake --build --preset windows)
    export ZODADER_WIN_BUILD=$ROOT/build/windows
  fi
  export ZODADER_WINE_E2E_INNER=1
  status=0
  timeout --kill-after=15 "$BUDGET" bash "$0" "$@" || status=$?
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    say "FAIL: did not finish within $BUDGET s"
  fi
  exit "$status"
fi

START_TIME=$(date +%s)
CLI=${ZODADER_CLI:-$ROOT/build/release/src/app/cli/zodader}
ARTIFACTS=$ROOT/build/wine-artifacts
PASSED=0
FAILED=0

pass() { PASSED=$((PASSED + 1)); echo "ok: $*"; }
fail() { FAILED=$((FAILED + 1)); echo "FAIL: $*"; }

WIN_BUILD=$ZODADER_WIN_BUILD
EXE=$WIN_BUILD/src/app/win32/zodader.exe
DRIVER_EXE=$WIN_BUILD/tests/win32/zodader_win32_driver.exe
for f in "$EXE" "$DRIVER_EXE" "$CLI"; do
  [ -x "$f" ] || { say "FAIL: $f is missing"; exit 1; }
done
# The program runs in a Japanese and an English user interface, which wine
# takes from these locales.
for l in ja_JP en_US; do
  locale -a | grep -qx "$l.utf8" || { say "FAIL: the locale $l.UTF-8 is missing (.ci/install-deps makes it)"; exit 1; }
done

# ---- a private X server, window manager and wine prefix ----
WORK=$(mktemp -d /tmp/zodader-wine.XXXXXX)
XVFB_PID=""
OPENBOX_PID=""
ZODADER_PID=""
cleanup() {
  set +e
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then timeout 20 wineserver -k 2>/dev/null; fi
  [ -n "$ZODADER_PID" ] && kill "$ZODADER_PID" 2>/dev/null
  [ -n "$OPENBOX_PID" ] && kill "$OPENBOX_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  if [ -n "${ZODADER_WINE_KEEP:-}" ]; then echo "wine-e2e: kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 143' INT TERM

export LC_ALL=C.UTF-8 LANG=C.UTF-8
export WINEPREFIX=$WORK/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$ARTIFACTS"
rm -f "$ARTIFACTS"/*.png

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 1 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { say "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=":$(head -n1 "$WORK/display")"
export DISPLAY
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
OPENBOX_PID=$!

say "preparing the wine prefix"
timeout 240 wineboot -i >"$WORK/wineboot.log" 2>&1 || { say "FAIL: wineboot"; cat "$WORK/wineboot.log"; exit 1; }
timeout 60 wineserver -w || true

# Windows path of a Linux path (wine maps Z: to /).
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
# A value for a .reg file: backslashes doubled.
regvalue() { local p=$1; printf '%s' "${p//\\/\\\\}"; }

# The game and the folders. Non-ASCII names, one character outside code page
# 932 among them, check the wide-path front end.
GAME="$WORK/games/ゲーム ž"
OUT=$WORK/out          # the Windows program's output folders, drive O:
REF=$WORK/ref          # the Linux command line's
START=$WORK/start/出力  # where zodader.exe starts: its default output folder
mkdir -p "$OUT" "$REF" "$START" "$(dirname "$GAME")"
ln -s "$OUT" "$WINEPREFIX/dosdevices/o:"
"$CLI" sample-game "$GAME" >"$WORK/sample-game.log"
[ -f "$GAME/gameexe.ini" ] || : >"$GAME/gameexe.ini"
# Two pictures under names outside the picture table, partly outside code page
# 932: looking for the missing pictures walks past them on both sides.
for f in "$GAME"/pdt/*.PDT; do
  [ -f "$f" ] || break
  cp "$f" "$GAME/pdt/画像 ž.PDT"
  cp "$f" "$GAME/pdt/ÿΩ€.pdt"
  break
done
GAME_WIN=$(winpath "$GAME")
START_WIN=$(winpath "$START")

# Crash dialog off, the Japanese dialog font and the UI fonts mapped to IPA
# P Gothic, and the game folder in the registry (without its final backslash).
{
  printf '\xff\xfe'
  iconv -f UTF-8 -t UTF-16LE <<EOF
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"MS Shell Dlg"="IPAPGothic"
"MS Shell Dlg 2"="IPAPGothic"
"MS UI Gothic"="IPAPGothic"
"Tahoma"="IPAPGothic"
"ＭＳ Ｐゴシック"="IPAPGothic"

[HKEY_CURRENT_USER\\Software\\ZEM\\ULV]
"DAT_FOLDER"="$(regvalue "$GAME_WIN")"
EOF
} >"$WORK/setup.reg"
timeout 60 wine regedit /S "$(winpath "$WORK/setup.reg")"
timeout 60 wineserver -w || true

# ---- the Linux references ----
MODES=(160x160-8bpp 320x320-8bpp)
MODE_ROWS=(1 3)
SCOPES=(all scenario images)
now_ms() { echo $(($(date +%s%N) / 1000000)); }
reference() {  # MODE SCOPE DIR [--listing]: the command line's output, messages and time
  local dir=$3 t0 t1 best="" run
  mkdir -p "$dir"
  # Scope all is timed against the program: the best of three runs.
  for run in 1 2 3; do
    t0=$(now_ms)
    "$CLI" convert --game "$GAME" --out "$dir" --mode "$1" --scope "$2" "${@:4}" \
      >"$dir.stdout" 2>"$dir.stderr" || true
    t1=$(now_ms)
    if [ -z "$best" ] || [ $((t1 - t0)) -lt "$best" ]; then best=$((t1 - t0)); fi
    [ "$2" = all ] || break
  done
  echo "$best" >"$dir.ms"
  # The dialog's message boxes are the command line's errors (their Japanese text
  # where the line ends with one in parentheses, else the English line itself)
  # and the listing's "level!=0" warnings.
  { grep -E '^zodader: error: |^zodader: warning: .*\(level!=0\)$' "$dir.stderr" || true; } |
    sed -E 's/^zodader: error: //; s/^.* \(([^()]*[^ -~][^()]*)\)$/\1/; s/^.*\((level!=0)\)$/\1/' \
      >"$dir.messages"
  # The line the program shows under its result, from the command line's summary.
  python3 - "$dir.stdout" "$dir.stderr" "$dir.result-ja" >"$dir.result" <<'PY'
import re, sys
out = open(sys.argv[1], encoding="utf-8").read()
err = open(sys.argv[2], encoding="utf-8", errors="replace").read()
skipped = len(re.findall(r"^zodader: .*: entry \d+ .* skipped: ", err, re.M))
parts = []
plural = lambda n, one, many: f"{n} {one if n == 1 else many}"
m = re.search(r"^scenario: .*, (\d+) records over (\d+) bytes$", out, re.M)
if m:
    parts.append(f"scenario: {plural(skipped, 'archive entry', 'archive entries')} skipped, "
                 f"{plural(int(m[1]), 'record', 'records')} over {m[2]} bytes")
elif re.search(r"^listing: ", out, re.M):
    parts.append(f"listing: {plural(skipped, 'archive entry', 'archive entries')} skipped")
m = re.search(r"^images: .*: \d+ records, (\d+) placeholders \((\d+) missing.*, (\d+) records over (\d+) bytes$", out, re.M)
if m:
    parts.append(f"pictures: {plural(int(m[1]), 'placeholder', 'placeholders')} ({m[2]} missing), "
                 f"{plural(int(m[3]), 'record', 'records')} over {m[4]} bytes")
print("; ".join(parts))
# The same line in the Japanese dialog's words.
ja = []
m = re.search(r"^scenario: .*, (\d+) records over (\d+) bytes$", out, re.M)
if m:
    ja.append(f"シナリオ: 飛ばしたアーカイブ項目 {skipped}、{m[2]}バイトを超えるレコード {m[1]}")
elif re.search(r"^listing: ", out, re.M):
    ja.append(f"リスト: 飛ばしたアーカイブ項目 {skipped}")
m = re.search(r"^images: .*: \d+ records, (\d+) placeholders \((\d+) missing.*, (\d+) records over (\d+) bytes$", out, re.M)
if m:
    ja.append(f"画像: 代わりの画像 {m[1]}（うちファイルなし {m[2]}）、{m[4]}バイトを超えるレコード {m[3]}")
with open(sys.argv[3], "w", encoding="utf-8") as f:
    f.write(" / ".join(ja) + "\n")
PY
}
for m in "${MODES[@]}"; do
  for s in "${SCOPES[@]}"; do reference "$m" "$s" "$REF/$m-$s"; done
done
mkdir -p "$REF/listing"
reference 160x160-8bpp scenario "$REF/listing/out" --listing

# ---- the program ----
DRIVER_LOG=$WORK/driver.log
DRIVER_STATUS=0  # the exit status of the last driver command
driver() {  # runs one driver command, counts its checks
  local out status=0
  out=$(timeout 240 wine "$DRIVER_EXE" "$@" 2>&1) || status=$?
  DRIVER_STATUS=$status
  printf '%s\n' "$out" | tee -a "$DRIVER_LOG" | sed 's/^/  /'
  PASSED=$((PASSED + $(printf '%s\n' "$out" | grep -c '^ok: ' || true)))
  FAILED=$((FAILED + $(printf '%s\n' "$out" | grep -c '^FAIL: ' || true)))
  if [ "$status" != 0 ] && ! printf '%s\n' "$out" | grep -q '^FAIL: '; then
    fail "driver $1 ended with status $status"
  fi
  return 0
}

# The databases and the listing a run wrote, compared with the reference.
compare() {  # WHAT WINDOWS_DIR REFERENCE_DIR
  local what=$1 win=$2 ref=$3 any=0 name
  for name in ulvpdt.pdb ulvseen.pdb; do
    if [ -f "$ref/$name" ] && [ -f "$win/$name" ]; then
      any=1
      if cmp -s "$ref/$name" "$win/$name"; then
        pass "$what: $name is byte for byte the command line's ($(stat -c %s "$win/$name") bytes)"
      else
        fail "$what: $name differs from the command line's: $(cmp "$ref/$name" "$win/$name" | head -n1)"
      fi
    elif [ -f "$ref/$name" ]; then
      fail "$what: $name was not written (the command line wrote it)"
    elif [ -f "$win/$name" ]; then
      fail "$what: $name was written, the command line wrote none"
    fi
  done
  [ "$any" = 1 ] || say "note: $what: the command line wrote no database to compare"
}
compare_messages() {  # WHAT WINDOWS_MESSAGES REFERENCE_MESSAGES
  if cmp -s "$2" "$3"; then
    pass "$1: the same messages as the command line ($(wc -l <"$3") before the result)"
  else
    fail "$1: the messages differ from the command line's:"
    diff "$3" "$2" | sed 's/^/    /' | head -n 20 || true
  fi
  # The result box's summary line says what the command line's summary says, in
  # the program's language (the Japanese line unless LANGUAGE_SUFFIX is empty).
  local ref=${3%.messages}.result${LANGUAGE_SUFFIX-"-ja"}
  if [ -f "$ref" ]; then
    if cmp -s "$2.result" "$ref"; then
      pass "$1: the result box's summary line \"$(cat "$ref")\""
    else
      fail "$1: the result box's summary line is \"$(cat "$2.result" 2>/dev/null)\", expected \"$(cat "$ref")\""
    fi
  fi
}
# The program's conversion time (start pressed to the result box) against the
# same job run without a window under the same wine (the driver's
# convert-without-window, median of three): the dialog may add at most half.
# A slow first try (the machine may be busy) is made again up to twice; the
# best counts. The Linux command line's time is reported beside them.
# Timings on a shared machine (CI runs this beside other stages) say little, so
# they are reported, not checked; ZODADER_WINE_TIMING=1 makes a slow program a
# failure, for a run on a quiet machine.
TIMINGS=""
last_ms() { grep "^$1" "$DRIVER_LOG" | tail -n1 | sed 's/[^0-9]//g'; }
# Called right after the program's conversion; a failed one (whose time the log
# does not hold) is not timed, and a failed timing run ends the timing.
compare_time() {  # WHAT REFERENCE_MS_FILE MODE_ROW SCOPE_ROW OUTPUT_FOLDER_WIN
  local gui cli plain runs=() try t
  if [ "$DRIVER_STATUS" != 0 ]; then
    say "timing: $1: not timed, the program's conversion failed"
    return 0
  fi
  gui=$(last_ms 'conversion took ')
  cli=$(cat "$2")
  for try in 1 2 3; do
    driver convert-without-window "$GAME_WIN\\" "$5" "$3" "$4"
    [ "$DRIVER_STATUS" = 0 ] || break
    runs+=("$(last_ms 'conversion without a window took ')")
  done
  plain=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)
  for try in 2 3; do
    [ -n "$gui" ] && [ $((gui * 2)) -le $((plain * 3)) ] && break
    driver convert "$3" "$4" finish "$(winpath "$WORK/timing.messages")"
    [ "$DRIVER_STATUS" = 0 ] || break
    t=$(last_ms 'conversion took ')
    if [ -n "$t" ] && { [ -z "$gui" ] || [ "$t" -lt "$gui" ]; }; then gui=$t; fi
  done
  TIMINGS="$TIMINGS $1: program ${gui:-?} ms, without its window ${plain:-?} ms, Linux command line ${cli} ms;"
  if [ -n "$gui" ] && [ -n "$plain" ] && [ $((gui * 2)) -le $((plain * 3)) ]; then
    say "timing: $1: the program took $gui ms, within 1.5 x the $plain ms of the job without its window"
  elif [ -n "${ZODADER_WINE_TIMING:-}" ]; then
    fail "$1: the program took ${gui:-?} ms, more than 1.5 x the ${plain:-?} ms of the job without its window"
  else
    say "timing: $1: the program took ${gui:-?} ms, more than 1.5 x the ${plain:-?} ms of the job without its window (reported only)"
  fi
}
no_databases() {  # WHAT DIR
  if ls "$2"/*.pdb >/dev/null 2>&1; then
    fail "$1: a database was written: $(cd "$2" && ls ./*.pdb)"
  else
    pass "$1: no database written"
  fi
}

# Starts zodader.exe copied into FOLDER (its default output folder) in the UI
# language LANG_TAG (ja or en), and waits for its window.
start_program() {  # FOLDER LOG LANG_TAG
  local locale=ja_JP.UTF-8
  [ "$3" = en ] && locale=en_US.UTF-8
  mkdir -p "$1"
  cp "$EXE" "$1/zodader.exe"
  (cd "$1" && exec env LC_ALL="$locale" LANG="$locale" wine ./zodader.exe >"$2" 2>&1) &
  ZODADER_PID=$!
  window=""
  for _ in $(seq 1 12); do
    window=$(timeout 10 xdotool search --sync --name '^Quorvex converter$' 2>/dev/null | sed -n 1p) && [ -n "$window" ] && break
  done
  if [ -n "$window" ]; then pass "the main window appeared ($3, X window $window)"; else fail "no main window ($3)"; fi
}
wait_ended() {  # WHAT
  if timeout 20 tail --pid="$ZODADER_PID" -f /dev/null; then
    pass "zodader.exe ended: $1"
    ZODADER_PID=""
  else
    fail "zodader.exe still runs: $1"
    kill "$ZODADER_PID" 2>/dev/null
    timeout 10 tail --pid="$ZODADER_PID" -f /dev/null || true
    ZODADER_PID=""
  fi
}
# What a folder holds besides the program and the two databases.
leftovers() { (cd "$1" && find . -mindepth 1 -maxdepth 1 ! -name zodader.exe ! -name ulvpdt.pdb ! -name ulvseen.pdb | sort | tr '\n' ' '); }
# Sets the registry's game folder and the screen's DPI (default 96) for the next start.
set_registry() {  # GAME_FOLDER_WIN [DPI]
  {
    printf '\xff\xfe'
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_CURRENT_USER\Software\ZEM\ULV]' "\"DAT_FOLDER\"=\"$(regvalue "$1")\"" '' \
      '[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=dword:$(printf '%08x' "${2:-96}")" |
      iconv -f UTF-8 -t UTF-16LE
  } >"$WORK/registry.reg"
  timeout 60 wine regedit /S "$(winpath "$WORK/registry.reg")"
  timeout 60 wineserver -w || true
}

start_program "$START" "$WORK/zodader.log" ja

say "the main window (Japanese)"
driver check-main "$GAME_WIN\\" "$START_WIN\\"
import -window root "$ARTIFACTS/main-window-ja.png" || fail "screenshot of the main window"
driver check-resources
# One version everywhere: the version block says what the command line says.
cli_version=$("$CLI" --version)
exe_version=$(grep '^version: ' "$DRIVER_LOG" | tail -n1 | sed 's/^version: //; s/\r$//')
if [ "$exe_version" = "$cli_version" ]; then
  pass "zodader.exe's version block is the command line's version ($cli_version)"
else
  fail "zodader.exe's version block says \"$exe_version\", the command line \"$cli_version\""
fi

say "the About box"
driver about-open
import -window root "$ARTIFACTS/about-box.png" || fail "screenshot of the About box"
xdotool key Escape || fail "pressing Esc"  # the box has the focus
driver about-close gone
driver focus "after the About box"
driver about-open
xdotool key Return || fail "pressing Enter"
driver about-close gone

say "the game folder's file dialog"
PARENT_WIN=$(winpath "$(dirname "$GAME")")
driver browse-game "$GAME_WIN" cancel "$PARENT_WIN\\"
driver browse-game "$GAME_WIN\\" pick "$GAME_WIN\\"

say "dropping onto the window"
driver drop "$GAME_WIN\\gameexe.ini" "$GAME_WIN\\"
driver drop "$PARENT_WIN" "$PARENT_WIN\\"
driver drop "$GAME_WIN" "$GAME_WIN\\"

say "refused display modes"
driver refused 0 keep
import -window root "$ARTIFACTS/refused-mode.png" || fail "screenshot of the refusal"
driver dismiss-refusal
for row in 2 4; do driver refused "$row"; done
no_databases "after the refused modes" "$START"

say "conversion into the program's own folder"
driver convert 1 1 finish "$(winpath "$WORK/start.messages")"
compare "160x160-8bpp scenario, default output folder" "$START" "$REF/160x160-8bpp-scenario"
compare_messages "160x160-8bpp scenario, default output folder" "$WORK/start.messages" \
  "$REF/160x160-8bpp-scenario.messages"
driver focus "after the result box"
import -window root "$ARTIFACTS/after-scenario.png" || fail "screenshot after the scenario conversion"

for i in 0 1; do
  for j in 0 1 2; do
    mode=${MODES[$i]} scope=${SCOPES[$j]}
    name="出力 $mode $scope"
    mkdir -p "$OUT/$name"
    say "conversion $mode $scope"
    driver browse-output "O:\\$name"
    if [ "$mode $scope" = "320x320-8bpp all" ]; then
      # The result box with its summary line, for a look.
      driver convert "${MODE_ROWS[$i]}" "$j" finish "$(winpath "$OUT/$name.messages")" hold
      import -window root "$ARTIFACTS/result-box.png" || fail "screenshot of the result box"
      driver dismiss-result
    else
      driver convert "${MODE_ROWS[$i]}" "$j" finish "$(winpath "$OUT/$name.messages")"
    fi
    compare "$mode $scope" "$OUT/$name" "$REF/$mode-$scope"
    compare_messages "$mode $scope" "$OUT/$name.messages" "$REF/$mode-$scope.messages"
    if [ "$scope" = all ]; then
      mkdir -p "$OUT/plain $mode"
      compare_time "$mode $scope" "$REF/$mode-$scope.ms" "${MODE_ROWS[$i]}" "$j" "O:\\plain $mode"
    fi
  done
done

say "cancelling"
mkdir -p "$OUT/cancel"
driver browse-output 'O:\cancel'
driver convert 1 0 cancel "$(winpath "$WORK/cancel1.messages")"
no_databases "cancelled 160x160-8bpp all" "$OUT/cancel"
driver convert 3 2 cancel "$(winpath "$WORK/cancel2.messages")"
no_databases "cancelled 320x320-8bpp images" "$OUT/cancel"
left=$(leftovers "$OUT/cancel")
if [ -z "$left" ]; then pass "the cancels left nothing in the output folder"; else fail "the cancels left $left"; fi

say "typed folders are the folders used"
# The output folder is made when missing, as the command line makes --out.
driver set-text 1002 'O:\typed\new'
driver convert 1 1 finish "$(winpath "$WORK/typed.messages")"
compare "160x160-8bpp scenario into a typed folder" "$OUT/typed/new" "$REF/160x160-8bpp-scenario"
no_databases "the folder chosen before typing" "$OUT/cancel"
# A relative folder is taken from the program's current folder, which the game
# folder's file dialog (used above) has not moved.
driver set-text 1002 'rel out'
driver convert 1 1 finish "$(winpath "$WORK/relative.messages")"
compare "160x160-8bpp scenario into a relative folder" "$START/rel out" "$REF/160x160-8bpp-scenario"
mkdir -p "$OUT/typed game"
driver set-text 1001 "$GAME_WIN\\GAMEEXE.INI"
driver set-text 1002 'O:\typed game'
driver convert 1 2 finish "$(winpath "$WORK/typed-game.messages")"
compare "160x160-8bpp images from a typed gameexe.ini" "$OUT/typed game" "$REF/160x160-8bpp-images"
# Folders that cannot be used are refused, one box each, before any job.
: >"$OUT/a file"
driver set-text 1002 'O:\a file\sub'
driver refused-folder 'O:\a file\sub'
driver set-text 1002 'O:\typed'
driver set-text 1001 'O:\no game here'
driver refused-folder 'O:\no game here'
driver set-text 1001 "$GAME_WIN\\"

say "a failure: one box naming the folder, a result that says so"
# ulvseen.pdb cannot replace a folder of that name; the folder's name has
# characters outside code page 932.
FAILED_OUT="$OUT/空 한 ž"
mkdir -p "$FAILED_OUT/ulvseen.pdb"
driver set-text 1002 'O:\空 한 ž'
driver convert 1 1 fail "$(winpath "$WORK/failure.messages")"
boxes=$(grep -c '' "$WORK/failure.messages.full" || true)
# The result box is the last line of .full; the failure's box comes before it.
if [ "$boxes" = 2 ]; then
  pass "the failure showed one box before the result"
else
  fail "the failure showed $((boxes - 1)) boxes before the result:"
  sed 's/^/    /' "$WORK/failure.messages.full"
fi
first=$(sed -n 1p "$WORK/failure.messages.full")
case "$first" in
  "[error] "*'O:\空 한 ž\ulvseen.pdb'*) pass "the failure's box has the error icon and names 'O:\\空 한 ž\\ulvseen.pdb': $first" ;;
  *) fail "the failure's box: $first" ;;
esac
# The system's reason follows the name, on a line of its own.
if [ "$(printf '%s' "$first" | grep -o 'ulvseen.pdb\\n.' | wc -l)" -ge 1 ]; then
  pass "the box gives the system's reason after the name"
else
  fail "the box gives no reason after the name: $first"
fi
last=$(tail -n1 "$WORK/failure.messages.full")
case "$last" in
  *"変換終了しました"*) fail "the result says done: $last" ;;
  *ulvseen.pdb*) pass "the result says that ulvseen.pdb was not written: $last" ;;
  *) fail "the result does not name ulvseen.pdb: $last" ;;
esac
driver set-text 1002 'O:\typed'

say "the D key: the developer listing"
# The listing goes to the folder above the output folder: O:\listing writes the
# drive's root, $OUT/seen.dmp.
mkdir -p "$OUT/listing"
driver browse-output 'O:\listing'
# Held on the X server, as a user would: wine takes its key state from there
# whenever the focus moves (a message box on the way included).
timeout 10 xdotool windowactivate --sync "$window" || fail "activating the main window"
xdotool keydown d || fail "pressing D"
driver convert 1 1 finish "$(winpath "$WORK/listing.messages")" listing
xdotool keyup d || fail "releasing D"
if [ -f "$REF/listing/seen.dmp" ] || [ -f "$OUT/seen.dmp" ]; then
  if [ ! -f "$OUT/seen.dmp" ]; then
    fail "the D key: no seen.dmp written (the command line wrote one)"
  elif [ ! -f "$REF/listing/seen.dmp" ]; then
    fail "the D key: seen.dmp written, the command line wrote none"
  elif cmp -s "$REF/listing/seen.dmp" "$OUT/seen.dmp"; then
    pass "the D key: seen.dmp is byte for byte the command line's listing ($(stat -c %s "$OUT/seen.dmp") bytes)"
  else
    fail "the D key: seen.dmp differs from the command line's listing: $(cmp "$REF/listing/seen.dmp" "$OUT/seen.dmp" | head -n1)"
  fi
else
  say "note: the command line wrote no listing for the sample game"
fi
compare "the D key" "$OUT/listing" "$REF/listing/out"
compare_messages "the D key" "$WORK/listing.messages" "$REF/listing/out.messages"
details=$(cat "$WORK/listing.messages.details")
case "$details" in
  *'O:\seen.dmp'*'O:\listing\'*) pass "the listing's result says where seen.dmp went and where the unpacked files stay: $details" ;;
  *) fail "the listing's result does not say where seen.dmp and the unpacked files are: $details" ;;
esac
kept=$(cd "$OUT/listing" && find . -mindepth 1 -maxdepth 1 -type d | head -n1)
if [ -n "$kept" ] && [ -n "$(ls -A "$OUT/listing/$kept")" ]; then pass "the unpacked files are kept in $kept"; else fail "no unpacked files kept"; fi
if grep -q 'level!=0' "$WORK/listing.messages.full"; then
  if grep 'level!=0' "$WORK/listing.messages.full" | grep -qv 'ファイル位置 0x'; then
    fail "a level!=0 box names no file offset"
  else
    pass "every level!=0 box names its file and offset"
  fi
fi

say "the keyboard: Esc, minimising, Tab"
# The key goes to the control with the focus: click into the game folder's edit box.
position=$(timeout 60 wine "$DRIVER_EXE" where 1001 | tr -d '\r') || true
# shellcheck disable=SC2086  # "X Y"
if ! { xdotool mousemove $position click 1 && xdotool key Escape; }; then
  fail "clicking edit 1001 and pressing Esc"
fi
driver check-escaped
driver minimise-restore
driver focus "after minimising and restoring"
before=$(grep '^focus: ' "$DRIVER_LOG" | tail -n1)
timeout 10 xdotool windowactivate --sync "$window" || fail "activating the main window"
xdotool key Tab || fail "pressing Tab"
driver focus "after Tab"
after=$(grep '^focus: ' "$DRIVER_LOG" | tail -n1)
if [ "$before" != "$after" ]; then pass "Tab moved the focus ($before -> $after)"; else fail "Tab did not move the focus ($before)"; fi

say "closing"
driver close
wait_ended "after its window closed"

say "closing during a job"
# Each way of closing in each phase: the program ends within its wait, leaves
# no temporary and no working folder, and the databases of before stay.
close_during_job() {  # MODE_ROW SCOPE_ROW PHASE HOW REFERENCE_DIR
  local dir="$WORK/start/close $3 $4" left
  mkdir -p "$dir"
  printf 'old picture database\n' >"$dir/ulvpdt.pdb"
  printf 'old scenario database\n' >"$dir/ulvseen.pdb"
  start_program "$dir" "$dir.log" ja
  driver close-during-job "$1" "$2" "$3" "$4"
  wait_ended "$4 during the $3"
  left=$(leftovers "$dir")
  if [ -z "$left" ]; then pass "$4 during the $3: no temporary, no working folder left"; else fail "$4 during the $3: left $left"; fi
  if [ "$(cat "$dir/ulvpdt.pdb")" = "old picture database" ]; then pass "$4 during the $3: ulvpdt.pdb is the old one"; else fail "$4 during the $3: ulvpdt.pdb changed"; fi
  if [ "$(cat "$dir/ulvseen.pdb")" = "old scenario database" ]; then
    pass "$4 during the $3: ulvseen.pdb is the old one"
  elif [ "$3" != scenario ] && cmp -s "$dir/ulvseen.pdb" "$5/ulvseen.pdb"; then
    pass "$4 during the $3: ulvseen.pdb is the one this run wrote before the pictures"
  else
    fail "$4 during the $3: ulvseen.pdb changed"
  fi
}
close_during_job 1 0 scenario exit "$REF/160x160-8bpp-all"
close_during_job 3 2 pictures close "$REF/320x320-8bpp-images"
close_during_job 1 0 running endsession "$REF/160x160-8bpp-all"

say "English, a long registry value, and the look at 144 and 192 DPI"
# A game folder of more than 259 characters, reached through a link.
LONG_PARENT="$WORK/long/$(printf 'a%.0s' $(seq 1 100))/$(printf 'b%.0s' $(seq 1 100))"
LONG="$LONG_PARENT/$(printf 'c%.0s' $(seq 1 100))"
mkdir -p "$LONG_PARENT"
ln -s "$GAME" "$LONG"
LONG_WIN=$(winpath "$LONG")
set_registry "$LONG_WIN"
EN_START=$WORK/start/english
start_program "$EN_START" "$WORK/zodader-en.log" en
DRIVER_LANG=en driver check-main "$LONG_WIN\\" "$(winpath "$EN_START")\\"
import -window root "$ARTIFACTS/main-window-en.png" || fail "screenshot of the English main window"
mkdir -p "$OUT/english"
DRIVER_LANG=en driver set-text 1002 'O:\english'
DRIVER_LANG=en driver convert 3 0 finish "$(winpath "$WORK/english.messages")" hold
import -window root "$ARTIFACTS/result-box-en.png" || fail "screenshot of the English result box"
DRIVER_LANG=en driver dismiss-result
compare "320x320-8bpp all, English, from the long registry folder" "$OUT/english" "$REF/320x320-8bpp-all"
LANGUAGE_SUFFIX="" compare_messages "320x320-8bpp all, English" "$WORK/english.messages" \
  "$REF/320x320-8bpp-all.messages"
DRIVER_LANG=en driver close
wait_ended "the English run"
for dpi in 144 192; do
  set_registry "$GAME_WIN" "$dpi"
  start_program "$WORK/start/dpi$dpi" "$WORK/zodader-$dpi.log" ja
  driver check-main "$GAME_WIN\\" "$(winpath "$WORK/start/dpi$dpi")\\"
  import -window root "$ARTIFACTS/main-window-${dpi}dpi.png" || fail "screenshot at $dpi DPI"
  driver close
  wait_ended "the run at $dpi DPI"
done
set_registry "$GAME_WIN" 96

ELAPSED=$(($(date +%s) - START_TIME))
START_TIME=""
say "screenshots: $(printf '%s ' "$ARTIFACTS"/*.png)"
say "conversion times:$TIMINGS"
say "took $ELAPSED s"
say "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
