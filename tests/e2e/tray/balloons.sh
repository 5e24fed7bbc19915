#!/usr/bin/env bash
# Balloons always reach the user: through the tray when a tray host shows
# them, else through the desktop's notification service, else through a popup
# of our own near the bottom-right corner that closes on a click or after its
# timeout. Uses a small program around one tray icon on the real service.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/traylib.sh"
probe=$1
notifyd=$2
e2e_init
e2e_start_display
e2e_start_bus

text='Talvenor正在运行.\r离下一次休息还剩：45分钟.'

# 1. No tray host, no notification service: our popup.
probe_start "$probe"
probe_say "balloon 10 提示|$text"
popup=$(wait_named_window 提示 20) || e2e_fail "no popup without a tray host: $(cat "$PROBE_OUT")"
wait_line "$PROBE_OUT" '^balloon show$' 20 || e2e_fail "no show notification: $(cat "$PROBE_OUT")"
read -r px py < <(window_centre "$popup")
(( px > 1024 / 2 && py > 768 / 2 )) || e2e_fail "popup not near the bottom-right corner: $px,$py"
import -window root "$E2E_TMP/popup.png"
[[ -z "${TRAY_SHOTS:-}" ]] || cp "$E2E_TMP/popup.png" "$TRAY_SHOTS/popup.png"
# A second balloon replaces the first: still one popup.
probe_say "balloon 10 提示|第二个提示"
wait_line "$PROBE_OUT" '^balloon hide$' 20 || e2e_fail "the first balloon was not taken away"
second_shown() { [[ $(count_lines "$PROBE_OUT" '^balloon show$') == 2 ]] && wait_named_window 提示 1 >/dev/null; }
e2e_wait_until 30 second_shown || e2e_fail "the replacing balloon did not show: $(cat "$PROBE_OUT")"
n=$(xdotool search --onlyvisible --name '^提示$' | wc -l)
[[ "$n" == 1 ]] || e2e_fail "expected one popup after a replacing balloon, found $n"
popup=$(wait_named_window 提示 20)
read -r px py < <(window_centre "$popup")
xdotool mousemove "$px" "$py" click 1
wait_line "$PROBE_OUT" '^balloon click$' 20 || e2e_fail "a click on the popup was not reported: $(cat "$PROBE_OUT")"
no_popup() { ! xdotool search --onlyvisible --name '^提示$' >/dev/null 2>&1; }
e2e_wait_until 30 no_popup || e2e_fail "the popup stayed after a click"
# A popup that is left alone closes after its timeout.
probe_say "balloon 1 提示|一秒"
wait_named_window 提示 20 >/dev/null || e2e_fail "no popup for the short balloon"
wait_line "$PROBE_OUT" '^balloon timeout$' 20 || e2e_fail "no timeout after one second"
e2e_wait_until 30 no_popup || e2e_fail "the popup stayed after its timeout"
probe_say quit
e2e_wait_exit "$PROBE_PID" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the probe ended with '$E2E_RC'"
echo "popup: ok"

# 2. No tray host, a notification service on the bus: the desktop's notification.
"$notifyd" >"$E2E_TMP/notifyd.out" 2>&1 &
E2E_PIDS+=($!)
wait_line "$E2E_TMP/notifyd.out" '^registered$' 20 || e2e_fail "fake_notifyd: $(cat "$E2E_TMP/notifyd.out")"
probe_start "$probe"
probe_say "balloon 10 提示|$text"
wait_line "$E2E_TMP/notifyd.out" '^Notify ' 20 || e2e_fail "no notification reached the service"
line=$(grep '^Notify ' "$E2E_TMP/notifyd.out" | head -n1)
expected='app=TrayProbe icon=dialog-information timeout=10000 actions=default, summary=提示 body=Talvenor正在运行.\n离下一次休息还剩：45分钟.'
[[ "$line" == *"$expected" ]] || e2e_fail "unexpected notification: $line"
wait_line "$PROBE_OUT" '^balloon show$' 20 || e2e_fail "no show notification for the bus"
# Proves no popup comes beside the notification: an absence, so a fixed time.
sleep 0.5
xdotool search --onlyvisible --name '^提示$' >/dev/null 2>&1 && e2e_fail "a popup came as well"
# The next balloon takes the place of the first one at the service.
probe_say "balloon 10 提示|第二个提示"
wait_line "$E2E_TMP/notifyd.out" '^Notify id=1 .*summary=提示 body=第二个提示$' 20 ||
  e2e_fail "the second notification did not replace the first: $(cat "$E2E_TMP/notifyd.out")"
grep -q '^Close ' "$E2E_TMP/notifyd.out" && e2e_fail "the first notification was closed, not replaced"
# An empty balloon takes it away.
probe_say clear
wait_line "$E2E_TMP/notifyd.out" '^Close id=1$' 20 || e2e_fail "clearing the balloon did not close it"
probe_say quit
e2e_wait_exit "$PROBE_PID" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the probe ended with '$E2E_RC'"
echo "notification service: ok"

# 2b. A service that takes the call and never answers: the program goes on,
# and the balloon still reaches the user, as our popup.
kill "${E2E_PIDS[-2]}"
wait "${E2E_PIDS[-2]}" 2>/dev/null || true
"$notifyd" --silent >"$E2E_TMP/silent.out" 2>&1 &
E2E_PIDS+=($!)
wait_line "$E2E_TMP/silent.out" '^registered$' 20 || e2e_fail "fake_notifyd --silent: $(cat "$E2E_TMP/silent.out")"
probe_start "$probe"
probe_say "balloon 10 提示|$text"
wait_line "$E2E_TMP/silent.out" '^Notify unanswered' 20 || e2e_fail "the balloon did not reach the silent service"
probe_say ping
wait_line "$PROBE_OUT" '^pong$' 20 || e2e_fail "the program froze on a service that does not answer"
wait_named_window 提示 15 >/dev/null || e2e_fail "the balloon was lost with a service that does not answer: $(cat "$PROBE_OUT")"
wait_line "$PROBE_OUT" '^balloon show$' 20 || e2e_fail "no show notification for the popup"
# Not frozen: the event loop answered while the call was still waiting, before
# the call's time ran out and the popup took over.
pong_at=$(grep -n '^pong$' "$PROBE_OUT" | head -n1 | cut -d: -f1)
shown_at=$(grep -n '^balloon show$' "$PROBE_OUT" | head -n1 | cut -d: -f1)
((pong_at < shown_at)) || e2e_fail "the program froze on a service that does not answer: $(cat "$PROBE_OUT")"
probe_say quit
e2e_wait_exit "$PROBE_PID" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the probe ended with '$E2E_RC'"
kill "${E2E_PIDS[-2]}"
wait "${E2E_PIDS[-2]}" 2>/dev/null || true
echo "silent service: ok"

# 2c. A service that is there but refuses a repeat (Plasma within a second):
# no popup of ours takes the refused notification's place, and the one shown
# stays the one a later balloon replaces.
"$notifyd" --refuse-repeats >"$E2E_TMP/refusing.out" 2>&1 &
E2E_PIDS+=($!)
wait_line "$E2E_TMP/refusing.out" '^registered$' 20 || e2e_fail "fake_notifyd --refuse-repeats: $(cat "$E2E_TMP/refusing.out")"
probe_start "$probe"
probe_say "balloon 10 提示|$text"
wait_line "$E2E_TMP/refusing.out" '^Notify id=1 ' 20 || e2e_fail "the first balloon did not reach the service"
wait_line "$PROBE_OUT" '^balloon show$' 20 || e2e_fail "no show notification for the bus"
probe_say "balloon 10 提示|$text"
wait_line "$E2E_TMP/refusing.out" '^Notify refused ' 20 || e2e_fail "the repeat was not refused: $(cat "$E2E_TMP/refusing.out")"
# Proves no popup follows the refusal: an absence, so a fixed time.
sleep 1
xdotool search --onlyvisible --name '^提示$' >/dev/null 2>&1 &&
  e2e_fail "a popup of ours came for a notification the service refused"
[[ $(count_lines "$PROBE_OUT" '^balloon show$') == 1 ]] || e2e_fail "a refused balloon was reported as shown"
probe_say "balloon 10 提示|第三个提示"
wait_line "$E2E_TMP/refusing.out" '^Notify id=1 .*body=第三个提示$' 20 ||
  e2e_fail "after a refusal the next balloon did not replace the shown one: $(cat "$E2E_TMP/refusing.out")"
probe_say quit
e2e_wait_exit "$PROBE_PID" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the probe ended with '$E2E_RC'"
kill "${E2E_PIDS[-2]}"
wait "${E2E_PIDS[-2]}" 2>/dev/null || true
echo "refusing service: ok"
# The answering service again, for the tray's own balloons below.
"$notifyd" >>"$E2E_TMP/notifyd.out" 2>&1 &
E2E_PIDS+=($!)
registered_again() { [[ $(count_lines "$E2E_TMP/notifyd.out" '^registered$') == 2 ]]; }
e2e_wait_until 30 registered_again || e2e_fail "fake_notifyd did not register again: $(cat "$E2E_TMP/notifyd.out")"

# 3. A tray host that shows balloons itself.
e2e_start_tray
probe_start "$probe"
before=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
probe_say "balloon 10 提示|$text"
wait_line "$PROBE_OUT" '^balloon show$' 20 || e2e_fail "no balloon through the tray"
new=""
new_window() {
  new=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name '' 2>/dev/null | sort) | head -n1)
  [[ -n "$new" ]]
}
e2e_wait_until 30 new_window || e2e_fail "no balloon window appeared beside the tray"
import -window root "$E2E_TMP/tray-balloon.png"
[[ -z "${TRAY_SHOTS:-}" ]] || cp "$E2E_TMP/tray-balloon.png" "$TRAY_SHOTS/tray-balloon.png"
# Proves the balloon does not go to the service as well: an absence.
sleep 0.3
count=$(count_lines "$E2E_TMP/notifyd.out" '^Notify ')
[[ "$count" == 2 ]] || e2e_fail "the tray's balloon went to the notification service too ($count)"
# A new balloon takes the place of the shown one; clearing takes it away.
balloons() {  # new windows of the probe that are not its 22 x 22 icon
  local id
  for id in $(comm -13 <(echo "$before") <(xdotool search --onlyvisible --pid "$PROBE_PID" 2>/dev/null | sort)); do
    [[ $(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: //p') == 22x22 ]] || echo "$id"
  done
}
probe_say "balloon 10 提示|第二个提示"
n=0
one_balloon() { [[ $(count_lines "$PROBE_OUT" '^balloon show$') == 2 ]] && n=$(balloons | wc -l) && [[ "$n" == 1 ]]; }
e2e_wait_until 30 one_balloon || e2e_fail "expected one balloon beside the tray after a replacing one, found $n"
probe_say clear
no_balloon() { n=$(balloons | wc -l) && [[ "$n" == 0 ]]; }
e2e_wait_until 30 no_balloon || e2e_fail "clearing did not take the tray's balloon away"

# Clicks on the docked icon: Qt reports a double click as a click and then a
# double click, yet the component raises only OnDblClick; a single click comes
# as OnClick once the double-click time is over.
icon=$(tray_wait_icon 30 tray_probe) || e2e_fail "the probe's icon did not dock"
read -r ix iy < <(window_centre "$icon")
xdotool mousemove --sync 300 300
: >"$PROBE_OUT"
# Hovering is reported where the tray host lets us see it.
xdotool mousemove "$ix" "$iy"
wait_line "$PROBE_OUT" '^move$' 20 || e2e_fail "the pointer entering the icon raised no OnMouseMove"
: >"$PROBE_OUT"
xdotool click --repeat 2 --delay 80 1
wait_line "$PROBE_OUT" '^double click$' 20 || e2e_fail "no double click: $(cat "$PROBE_OUT")"
# Proves no late OnClick or second OnDblClick comes once the double-click time
# is over: an absence, so a fixed time well beyond that time.
sleep 2
[[ $(count_lines "$PROBE_OUT" '^double click$') == 1 ]] || e2e_fail "more than one double click"
[[ $(count_lines "$PROBE_OUT" '^click$') == 0 ]] || e2e_fail "a double click also raised OnClick"
xdotool click 1
wait_line "$PROBE_OUT" '^click$' 20 || e2e_fail "a single click raised no OnClick: $(cat "$PROBE_OUT")"
[[ $(count_lines "$PROBE_OUT" '^double click$') == 1 ]] || e2e_fail "a single click raised OnDblClick"
probe_say quit
e2e_wait_exit "$PROBE_PID" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the probe ended with '$E2E_RC'"
echo "tray balloon and clicks: ok"

# 4. A balloon right at the start, before the tray host has placed the new icon,
# still points at the icon and not at the screen's top-left corner.
probe_start "$probe" "提示|开始就显示的气泡"
wait_line "$PROBE_OUT" '^balloon show$' 20 || e2e_fail "no balloon at the start"
found=""
start_balloon() {
  local id geo
  found=""
  for id in $(xdotool search --onlyvisible --pid "$PROBE_PID" 2>/dev/null); do
    geo=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: //p')
    [[ -z "$geo" || "$geo" == 22x22 ]] && continue
    read -r bx by < <(window_centre "$id")
    found="$bx $by"
  done
  [[ -n "$found" ]] && read -r bx by <<<"$found" && ((bx > 1024 / 2 && by > 768 / 2))
}
e2e_wait_until 30 start_balloon || true
[[ -n "$found" ]] || e2e_fail "no balloon window at the start"
read -r bx by <<<"$found"
(( bx > 1024 / 2 && by > 768 / 2 )) || e2e_fail "the first balloon is not beside the icon: $found"
probe_say quit
e2e_wait_exit "$PROBE_PID" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the probe ended with '$E2E_RC'"
echo "balloon at the start: ok"
echo PASS
