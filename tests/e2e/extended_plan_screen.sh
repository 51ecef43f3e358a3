#!/usr/bin/env bash
# The plan screen the product opens, as a person uses it, through the Qt widget set on an X
# server of its own (Xvfb), with keys and clicks from xdotool: the host shell opens the plan
# program on a fresh demo installation; the user queries the plans, starts editing, types a
# purchase quantity into the first line, opens the line's split window with the line grid's
# button, splits the purchase over the item's main supplier and a second one of its
# suppliers, closes the split window (the split total becomes the purchase quantity),
# recalculates with the tool button and saves with F12. The database must then hold the line
# with the split total, the two splits with their dates and prices, and every later line
# worked out again from the new purchase.
#   tests/e2e/extended_plan_screen.sh BUILD_FOLDER [PLAN_SCREENSHOT.png SPLIT_SCREENSHOT.png]
# With the screenshot paths the plan screen after the save and the split window before it
# closes are written there.
set -euo pipefail
if [ $# -ne 1 ] && [ $# -ne 3 ]; then
  echo "usage: $0 BUILD_FOLDER [PLAN_SCREENSHOT.png SPLIT_SCREENSHOT.png]" >&2
  exit 2
fi
build=$(realpath "$1")
plan_shot=${2:+$(realpath -m "$2")}
split_shot=${3:+$(realpath -m "$3")}
for tool in Xvfb xdotool sqlite3 import; do
  command -v "$tool" >/dev/null || { echo "extended plan screen: $tool is missing, skipped"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/orm-extended-plan.XXXXXX")
xserver='' shell=''
cleanup() {
  if [ -n "$shell" ]; then kill "$shell" 2>/dev/null || true; fi
  if [ -n "$xserver" ]; then kill "$xserver" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "extended plan screen: $*" >&2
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

# The first line of the first plan, which the user splits: it starts without splits. The
# item's main supplier and a second supplier with the item's supplier parameters.
read -r batch item < <(sql "SELECT TA001, TA002 FROM MRPTA ORDER BY TA001, TA002 LIMIT 1" | tr '|' ' ')
date=$(sql "SELECT TB003 FROM MRPTB WHERE TB001 = '$batch' AND TB002 = '$item' ORDER BY TB003 LIMIT 1")
main_supplier=$(sql "SELECT MB008 FROM INVMB WHERE MB001 = '$item'")
other_supplier=$(sql "SELECT MK002 FROM KBMMK WHERE MK001 = '$item' AND MK002 <> '$main_supplier'
                      ORDER BY MK002 LIMIT 1")
[ -n "$other_supplier" ] || fail "the demo item $item has no second supplier"
sql "DELETE FROM MRPXC WHERE XC001 = '$batch' AND XC002 = '$item' AND XC003 = '$date'"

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

# The shown windows whose title holds the text, one id a line.
shown() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
# Waits for a window whose title holds the text and that is not one of the ids given; prints
# its id.
window() {
  local title=$1 id
  shift
  for _ in $(seq 150); do
    for id in $(shown "$title"); do
      [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
    done
    kill -0 "$shell" 2>/dev/null || fail "the shell ended before \"$title\" showed"
    sleep 0.1
  done
  fail "no window \"$title\""
}
# Waits until the window is no longer shown.
closed() {
  for _ in $(seq 100); do
    [[ " $(shown "$2" | tr '\n' ' ') " == *" $1 "* ]] || return 0
    sleep 0.1
  done
  fail "the window \"$2\" stayed open"
}
press() {
  xdotool key --clearmodifiers "$@"
  sleep 0.5
}
# A click at window coordinates.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
}
type_text() {
  xdotool type --delay 50 "$1"
  sleep 0.3
}

main=$(window "MRP")
xdotool windowfocus --sync "$main"
sleep 1

# The query window: every plan, through its OK button (Enter).
press F6
query=$(window "设置查询条件")
press Return
closed "$query" "设置查询条件"
sleep 0.5

# Edit (F7); the purchase quantity of the first line typed over (window coordinates of the
# line grid's first row and purchase column), then the grid's top-left button.
press F7
click "$main" 149 234
type_text 10
press Return
click "$main" 13 218

# The split window shows the line's splits: none, so its first row waits for the supplier.
split=$(window "MRP" "$main")
xdotool windowfocus --sync "$split"
sleep 0.5
rows=("$main_supplier 30" "$other_supplier 20")
for i in 0 1; do
  read -r code quantity <<<"${rows[$i]}"
  row_y=$((78 + 19 * i))
  [ "$i" -gt 0 ] && press Down # keeps the row and starts the next
  click "$split" 45 "$row_y"   # the supplier cell
  type_text "$code"
  press Return
  click "$split" 390 "$row_y" # the quantity cell
  type_text "$quantity"
  press Return
done
press Up # keeps the second row
if [ -n "$split_shot" ]; then
  mkdir -p "$(dirname "$split_shot")"
  import -window "$split" "$split_shot"
fi
press Escape
closed "$split" "MRP"

# The recalculation button of the tool bar, then save (F12).
xdotool windowfocus --sync "$main"
click "$main" 523 32
press F12
sleep 1
if [ -n "$plan_shot" ]; then
  mkdir -p "$(dirname "$plan_shot")"
  import -window "$main" "$plan_shot"
fi

# The line buys the split total, and the splits are stored with their dates and prices.
line="TB001 = '$batch' AND TB002 = '$item' AND TB003 = '$date'"
[ "$(sql "SELECT printf('%g', TB022) FROM MRPTB WHERE $line")" = 50 ] ||
  fail "the line $item $date buys $(sql "SELECT TB022 FROM MRPTB WHERE $line"), not 50"
splits=$(sql "SELECT XC004 || ':' || printf('%g', XC006) FROM MRPXC
              WHERE XC001 = '$batch' AND XC002 = '$item' AND XC003 = '$date'
                AND XC011 <> '' AND XC015 <> '' AND XC007 > 0 AND XC013 <> '' AND XC012 <> ''
              ORDER BY XC004" | tr '\n' ' ')
expected=$(printf '%s\n' "$main_supplier:30" "$other_supplier:20" | sort | tr '\n' ' ')
[ "$splits" = "$expected" ] || fail "the splits of $item $date are \"$splits\", not \"$expected\""
# Every later line opens with what the line before had available plus what it bought.
wrong=$(sql "SELECT COUNT(*) FROM MRPTB b JOIN MRPTB a ON a.TB001 = b.TB001 AND a.TB002 = b.TB002
               AND a.TB003 = (SELECT MAX(TB003) FROM MRPTB p WHERE p.TB001 = b.TB001
                              AND p.TB002 = b.TB002 AND p.TB003 < b.TB003)
             WHERE b.TB001 = '$batch' AND b.TB002 = '$item'
               AND (abs(b.TB006 - (a.TB020 + a.TB022)) > 1e-6
                 OR abs(b.TB020 - (b.TB006 + b.TB007 + b.TB008 + b.TB009 + b.TB010 + b.TB011
                    + b.TB012 + b.TB013 - b.TB014 - b.TB015 - b.TB016 - b.TB017 - b.TB018
                    - b.TB019)) > 1e-6)")
[ "$wrong" = 0 ] || fail "$wrong later lines of $item were not worked out again"
echo "extended plan screen: line $item $date of plan $batch split over $main_supplier (30) and" \
  "$other_supplier (20), saved with purchase 50 and the later lines recalculated"
