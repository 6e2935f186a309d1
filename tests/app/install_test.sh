#!/usr/bin/env bash
# `cmake --install` of a build folder into a scratch prefix: the installed
# command line runs, and its manual page renders and covers every subcommand
# and every option that --help lists.
#   install_test.sh BUILD_DIR
set -euo pipefail
BUILD=$1
PREFIX=$(mktemp -d /tmp/zodader-install.XXXXXX)
trap 'rm -rf "$PREFIX"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
ZODADER=$PREFIX/bin/zodader
# Installed compressed, as the package has it; read here uncompressed.
[ -x "$ZODADER" ] || { echo "FAIL: no $ZODADER"; exit 1; }
[ -f "$PREFIX/share/man/man1/zodader.1.gz" ] || { echo "FAIL: no zodader.1.gz"; exit 1; }
PAGE=$PREFIX/zodader.1
gzip -dc "$PREFIX/share/man/man1/zodader.1.gz" >"$PAGE"
for doc in copyright changelog.gz; do
  [ -f "$PREFIX/share/doc/zodader/$doc" ] || fail "no share/doc/zodader/$doc"
done

"$ZODADER" --version | grep -qx 'zodader [0-9]*\.[0-9]*\.[0-9]* (build [0-9]*)' ||
  fail "the installed zodader --version says \"$("$ZODADER" --version)\""
head -n1 "$PAGE" | grep -q "^\.TH ZODADER 1 .*\"zodader $("$ZODADER" --version | cut -d' ' -f2)\"" ||
  fail "the page's title line does not carry the version: $(head -n1 "$PAGE")"

# As the reader sees it, without roff warnings.
if command -v groff >/dev/null; then
  text=$(groff -man -Tutf8 -ww -z "$PAGE" 2>&1) || fail "groff fails on the page"
  [ -z "$text" ] || fail "groff warns: $text"
  shown=$(groff -man -Tutf8 "$PAGE" 2>/dev/null | sed 's/.\x08//g')
else
  shown=$(cat "$PAGE")
fi

commands=$("$ZODADER" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || fail "no subcommands in --help"
for command in $commands; do
  grep -q "zodader $command" <<<"$shown" || fail "the page has no usage line for $command"
  for option in $("$ZODADER" "$command" --help | grep -o -- '--[a-z0-9-]*' | sort -u); do
    grep -q -- "$option" <<<"$shown" || fail "the page does not list $command $option"
  done
done

for section in "EXIT STATUS" EXAMPLES FILES "SEE ALSO"; do
  grep -q "^\.SH $section" "$PAGE" || fail "the page has no $section section"
done
grep -q 'info, verify or diff found a problem' "$PAGE" ||
  fail "the page's exit status does not name the inspection commands"

[ "$failures" = 0 ] && echo "install and manual page: ok"
[ "$failures" = 0 ]
