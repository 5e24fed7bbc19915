#!/usr/bin/env bash
# The real program, with a tray host and a sound server, announces its start in a
# balloon that goes away after its ten seconds, and counts the
# working phase down while it sits in the tray: once the main window is brought
# back, its statistics box changes from one second to the next.
# Screenshots stay in $E2E_SHOTS (default /tmp/talvenor-e2e-engine).
source "$(dirname "$0")/../lib.sh"
bin=$1
shots=${E2E_SHOTS:-/tmp/talvenor-e2e-engine}
mkdir -p "$shots"
e2e_init
e2e_start_display 1024x768x24
e2e_start_bus
e2e_start_pulse
e2e_start_tray
app=$(e2e_stage_program "$bin")
e2e_start_program "$app"
pid=$E2E_APP_PID

# Visible windows of the program as "ID X Y W H" lines.
windows() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    echo "$id $X $Y $WIDTH $HEIGHT"
  done
}
# Besides the main window and the icon docked in the tray.
others() { windows | awk '!($4 == 630 && $5 == 451) && !($4 <= 32 && $5 <= 32)'; }
main_window() { windows | awk '$4 == 630 && $5 == 451' | head -n1; }
alive() { kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended: $(cat "$E2E_TMP/talvenor.log")"; }

# 1. The start balloon: a further window of the program.
balloon=""
find_balloon() { balloon=$(others | head -n1) && [[ -n "$balloon" ]]; }
e2e_wait_until 30 find_balloon || true
alive
[[ -n "$balloon" ]] || e2e_fail "no balloon within 30 s of the start"
import -window root "$shots/balloon.png"
read -r _ bx by bw bh <<<"$balloon"
echo "balloon at $bx,$by size ${bw}x$bh"
((bw >= 100 && bh >= 30)) || e2e_fail "the balloon is too small to hold its text: $balloon"

# A balloon, unlike an error box, goes away by itself after its ten seconds.
no_others() { [[ -z "$(others)" ]]; }
gone=""
e2e_wait_until 30 no_others && gone=1
alive
[[ -n "$gone" ]] || e2e_fail "the balloon (or another window) is still there after 30 s: $(others)"
[[ -z "$(main_window)" ]] || e2e_fail "the main window showed by itself"

# 2. Counting: bring the main window back with a double click on the tray icon.
icon=$(windows | awk '$4 <= 32 && $5 <= 32' | head -n1)
[[ -n "$icon" ]] || e2e_fail "the tray icon is not docked"
read -r _ ix iy iw ih <<<"$icon"
xdotool mousemove --sync $((ix + iw / 2)) $((iy + ih / 2)) click --repeat 2 --delay 60 1
win=""
find_main() { win=$(main_window) && [[ -n "$win" ]]; }
e2e_wait_until 30 find_main || true
[[ -n "$win" ]] || e2e_fail "a double click on the tray icon did not bring the main window back"
read -r _ wx wy _ _ <<<"$win"
# The statistics box of the settings page: countdown, totals, counters.
# The box once drawn, then again until the countdown has moved.
box="217x185+$((wx + 4 + 376))+$((wy + 67 + 4 + 32))"
box_shot() {
  import -window root "$shots/counting-$1.png"
  convert "$shots/counting-$1.png" -crop "$box" +repage "$shots/box-$1.png"
}
box_drawn() { box_shot 1 && (($(convert "$shots/box-1.png" -format %k info:) > 8)); }
e2e_wait_until 30 box_drawn || true
changed=0
box_moved() {
  box_shot 2
  changed=$(compare -metric AE "$shots/box-1.png" "$shots/box-2.png" null: 2>&1 || true)
  [[ "$changed" =~ ^[0-9]+$ ]] || e2e_fail "could not compare the screenshots: $changed"
  ((changed > 0))
}
e2e_wait_until 30 box_moved || true
alive
echo "statistics box: $changed pixels changed"
((changed > 0)) || e2e_fail "the countdown did not move in 30 s (see $shots)"
[[ -z "$(others)" ]] || e2e_fail "an unexpected window appeared: $(others)"
echo "PASS"
