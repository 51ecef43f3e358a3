#!/usr/bin/env bash
# Writes a PNG screenshot of the first window a program on the Qt widget set shows.
#   tools/screenshot.sh OUT.png PROGRAM [ARGUMENTS...]
# Without a display the program runs under Xvfb; the picture is the X server's grab of the
# window once it has been shown and painted, and the program ends after it.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OUT.png PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
out=$(realpath -m "$1")
shift
mkdir -p "$(dirname "$out")"
rm -f "$out"
export ORM_SCREENSHOT=$out
unset ORM_SCREENSHOT_KEEP_RUNNING QT_QPA_PLATFORM
if [ -n "${DISPLAY:-}" ]; then
  "$@"
else
  xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
fi
if [ ! -s "$out" ]; then
  echo "No screenshot was written to $out" >&2
  exit 1
fi
