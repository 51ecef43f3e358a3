#!/usr/bin/env bash
# The plan screen as a person uses it, through the Qt widget set on an X server of its own
# (Xvfb), with keys and clicks from xdotool: the host shell opens the plan program on a fresh
# demo installation, the user queries the plans in the query window, starts editing, clicks
# the supplier cell of the first line, presses F2, picks a supplier in the lookup window and
# saves with F12. The database must then hold that supplier and its name on the line.
#   tests/e2e/plan_screen.sh BUILD_FOLDER [SCREENSHOT.png]
# With a screenshot path the screen with its lines is written there after the save.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_FOLDER [SCREENSHOT.png]" >&2
  exit 2
fi
build=$(realpath "$1")
shot=${2:+$(realpath -m "$2")}
for tool in Xvfb xdotool sqlite3; do
  command -v "$tool" >/dev/null || { echo "plan screen: $tool is missing, skipped"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/orm-plan-screen.XXXXXX")
xserver=''
shell=''
cleanup() {
  if [ -n "$shell" ]; then kill "$shell" 2>/dev/null || true; fi
  if [ -n "$xserver" ]; then kill "$xserver" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "plan screen: $*" >&2
  [ -f "$work/shell.out" ] && tail -5 "$work/shell.out" >&2
  exit 1
}

# A demo installation of its own, with the generated Language file and data dictionary.
demo=$work/demo
"$build/services/appserver/orm-demo" --folder "$demo" --items 20 --seed 7 >/dev/null
cp "$build/share/Language" "$demo/Client/Language"
cp -r "$build/share/C_DATA" "$demo/Client/"
database=$demo/Server/Data/ORMDEMO.db
sql() { sqlite3 -batch -noheader "$database" "$1"; }

# An X server of its own; it writes the display number it took.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xserver=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset QT_QPA_PLATFORM ORM_SCREENSHOT

ORM_REGISTRY=$demo/registry.reg XDG_CONFIG_HOME=$work/config \
  "$build/services/shell/orm-shell" >"$work/shell.out" 2>&1 &
shell=$!

# Waits for a window whose title holds the text; prints its id.
window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$shell" 2>/dev/null || fail "the shell ended before \"$1\" showed"
    sleep 0.1
  done
  fail "no window \"$1\""
}
# Waits until no window with the title is shown any more.
gone() {
  for _ in $(seq 100); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)" ] && return 0
    sleep 0.1
  done
  fail "the window \"$1\" stayed open"
}
press() {
  xdotool key --clearmodifiers "$@"
  sleep 0.5
}

main=$(window "MRP")
xdotool windowfocus --sync "$main"
sleep 1

# The query window: every plan, through its OK button (Enter).
press F6
window "设置查询条件" >/dev/null
press Return
gone "设置查询条件"
sleep 0.5

# The first line of the first plan, and a supplier of the item's price list.
read -r batch item < <(sql "SELECT TA001, TA002 FROM MRPTA ORDER BY TA001, TA002 LIMIT 1" | tr '|' ' ')
supplier=$(sql "SELECT MB001 FROM PURMB WHERE MB002 = '$item' AND MB003 IN (SELECT MF001 FROM CMSMF)
                ORDER BY MB001 DESC LIMIT 1")
[ -n "$supplier" ] || fail "the demo has no supplier for $item"

# Edit (F7); a click on the supplier cell of the first line (window coordinates of the
# grid's first row and supplier column); F2; the lookup window's filter takes the typed
# code and Enter takes the row it leaves.
press F7
sleep 0.5
xdotool mousemove --window "$main" 440 235 click 1
sleep 0.5
press F2
lookup=$(window "PURMA")
xdotool windowfocus --sync "$lookup"
xdotool type --delay 50 "$supplier"
sleep 0.5
press Return
gone "PURMA"
# Save (F12).
xdotool windowfocus --sync "$main"
press F12
sleep 1

if [ -n "$shot" ]; then
  mkdir -p "$(dirname "$shot")"
  import -window "$main" "$shot"
fi

stored=$(sql "SELECT TB025 || '|' || COALESCE(TB026, '') || '|' || TB028 FROM MRPTB
              WHERE TB001 = '$batch' AND TB002 = '$item' ORDER BY TB003 LIMIT 1")
name=$(sql "SELECT MA002 FROM PURMA WHERE MA001 = '$supplier'")
[ "${stored%|*}" = "$supplier|$name" ] ||
  fail "the first line of $batch $item holds \"$stored\", not supplier \"$supplier|$name\""
echo "plan screen: the first line of plan $batch item $item was saved with supplier $supplier" \
  "($name) at the price ${stored##*|}"
