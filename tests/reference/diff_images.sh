#!/bin/sh
# Differential test of the image database: converts generated game folders with
# the command line (both 8-bit modes) and with the Python reference, and compares
# the two ulvpdt.pdb byte for byte.
#   diff_images.sh PATH/TO/zodader [--seed N] [--games N] [--jobs N] [--keep]
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 PATH/TO/zodader [diff_images.py options]" >&2
  exit 2
fi
cli=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
py=${PYTHON:-python3}
"$py" "$here/image_reference.py" --selftest
"$py" "$here/name_tables.py" --check
exec "$py" "$here/diff_images.py" --cli "$cli" "$@"
