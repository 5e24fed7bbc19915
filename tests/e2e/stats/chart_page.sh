#!/usr/bin/env bash
# The statistics page's chart in the real program: a month of rows, "确定",
# then "图表" shows the bars in the grid's place. The chart library is loaded
# only then. The command-line export runs beside the running copy. With
# STATS_SHOTS set, the screenshots are copied into that folder to be looked at.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../tray/traylib.sh"
bin=$1
e2e_init
e2e_start_display 1024x768x24
e2e_start_bus
e2e_start_tray
app=$(e2e_stage_program "$bin")
db="$app/Data/eye.mdb"
# A month of days before today, each with its own figures.
for n in $(seq 1 30); do
  sqlite3 "$db" "insert into Stat values (datetime('now','localtime','-$n days','start of day',
    '+9 hours'), $((1000 + n * 97)), $((200 + n * 13)), $((50000 + n * 4000)), $((3600 + n * 300)),
    $((600 + n * 20)))"
done
xdotool mousemove 20 20
e2e_start_program "$app"
pid=$E2E_APP_PID
icon=$(tray_wait_icon 30) || e2e_fail "the icon did not dock: $(cat "$E2E_TMP/talvenor.log")"
charts_loaded() { grep -q 'talvenor-charts\.so' "/proc/$pid/maps"; }
qt_charts_loaded() { grep -q 'libQt6Charts' "/proc/$pid/maps"; }
charts_loaded && e2e_fail "the chart library was loaded at start"
qt_charts_loaded && e2e_fail "Qt's charts module was loaded at start"

# The export for scripts, while this copy runs: it must not hand anything to
# the running copy, and it needs no display.
from=$(date -d '-1 month' +%F)
to=$(date +%F)
rc=0
env -u DISPLAY "$app/talvenor" --export-csv "$E2E_TMP/month.csv" --group day --from "$from" \
  --to "$to" --screen 1024x768 2>"$E2E_TMP/export.err" || rc=$?
((rc == 0)) || e2e_fail "the export ended with $rc: $(cat "$E2E_TMP/export.err")"
[[ "$(head -c 3 "$E2E_TMP/month.csv" | od -An -tx1 | tr -d ' ')" == efbbbf ]] ||
  e2e_fail "the CSV has no byte-order mark"
days=$(sqlite3 -cmd ".timeout 3000" "$db" \
  "select count(distinct date(Date)) from Stat where Date >= '$from' and Date < date('$to','+1 day')")
lines=$(($(wc -l <"$E2E_TMP/month.csv") - 2))
((lines == days)) || e2e_fail "the CSV has $lines rows, the table $days days"
rc=0
"$app/talvenor" --export-csv "$E2E_TMP/bad.csv" --group week --from "$from" --to "$to" \
  2>"$E2E_TMP/bad.err" || rc=$?
((rc == 2)) || e2e_fail "a bad grouping ended with $rc"
[[ $(wc -l <"$E2E_TMP/bad.err") == 1 ]] || e2e_fail "not one line: $(cat "$E2E_TMP/bad.err")"
kill -0 "$pid" || e2e_fail "the running copy ended"

read -r ix iy < <(window_centre "$icon")
xdotool mousemove --sync "$ix" "$iy"
xdotool click --repeat 2 --delay 80 1
win=""
find_main() {
  win=$(xdotool search --onlyvisible --pid "$pid" --name '^Talvenor$' 2>/dev/null | head -n1 || true)
  [[ -n "$win" ]]
}
e2e_wait_until 30 find_main || e2e_fail "the main window did not come back"
read -r wx wy < <(xwininfo -id "$win" | sed -n 's/.*Absolute upper-left [XY]: *//p' | xargs)
page=622x370+4+71
grid=593x313+20+127
e2e_shot "$win" "$E2E_TMP/settings-page.png" "$page"
xdotool mousemove $((wx + 8 + 66 + 8 + 33)) $((wy + 4 + 27)) click 1 # "统计"
xdotool mousemove $((wx + 600)) $((wy + 30))
e2e_wait_changed 30 "$win" "$E2E_TMP/settings-page.png" "$E2E_TMP/stats-page.png" "$page" ||
  e2e_fail "the statistics page did not show"
# "确定" at (496, 19) in the panel, the panel at (4, 71) in the window.
xdotool mousemove $((wx + 4 + 496 + 37)) $((wy + 71 + 19 + 13)) click 1
xdotool mousemove $((wx + 600)) $((wy + 30))
e2e_wait_changed 30 "$win" "$E2E_TMP/stats-page.png" "$E2E_TMP/grid.png" "$grid" ||
  e2e_fail "确定 filled no grid"
charts_loaded && e2e_fail "the chart library was loaded before the chart showed"
# "图表" right of "确定", at (572, 19).
xdotool mousemove $((wx + 4 + 572 + 12)) $((wy + 71 + 19 + 13)) click 1
xdotool mousemove $((wx + 600)) $((wy + 30))
e2e_wait_changed 30 "$win" "$E2E_TMP/grid.png" "$E2E_TMP/chart.png" "$grid" ||
  e2e_fail "图表 showed no chart"
e2e_wait_until 10 charts_loaded || e2e_fail "the chart library is not loaded"
qt_charts_loaded || e2e_fail "Qt's charts module is not loaded"
# The bars: a large area of one colour that neither the grid nor the page has.
bar_pixels() {
  convert "$1" -format %c histogram:info:- | sort -rn | awk 'NR <= 6 {print $1+0, $3}'
}
colour=$(convert "$E2E_TMP/chart.png" -format %c histogram:info:- | sort -rn |
  awk '{print $3}' | grep -v -i -E '^#(FFFFFF|D9E8F0|000000)' | head -n1)
count=$(convert "$E2E_TMP/chart.png" -fill black +opaque "$colour" -fill white -opaque "$colour" \
  -format '%[fx:mean*w*h]' info:)
((${count%.*} > 30 * 40)) || e2e_fail "no bars: $(bar_pixels "$E2E_TMP/chart.png")"
# Over a bar in the middle: its tool tip.
xdotool mousemove $((wx + 20 + 300)) $((wy + 127 + 250))
sleep 0 # the tool tip shows after the pointer rests; the shot below waits for it
tooltip_shown() {
  e2e_shot root "$E2E_TMP/hover.png" && ! e2e_same_picture "$E2E_TMP/hover.png" "$E2E_TMP/screen.png"
}
import -window root "$E2E_TMP/screen.png"
e2e_wait_until 5 tooltip_shown || true
if [[ -n "${STATS_SHOTS:-}" ]]; then
  mkdir -p "$STATS_SHOTS"
  cp "$E2E_TMP/grid.png" "$E2E_TMP/chart.png" "$E2E_TMP/screen.png" "$E2E_TMP/hover.png" \
    "$E2E_TMP/month.csv" "$STATS_SHOTS/"
fi
kill -TERM "$pid"
e2e_wait_exit "$pid" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "exit status '$E2E_RC'"
echo "PASS"
