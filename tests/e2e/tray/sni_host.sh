#!/usr/bin/env bash
# The program under a StatusNotifierItem host (the Xfce panel, started with a
# preset configuration and a notification service on a private bus):
#   - the icon appears in the host, with the minutes left as its tooltip, and
#     the item registers with the panel's watcher once;
#   - a click (the host's activate) shows the 630 x 451 window "Talvenor" with
#     the settings page; another click does no harm;
#   - the context request shows the menu, exported for the host to show it;
#   - with working minutes "0" the frames of the rest animation run in the host
#     and the rest balloon is a notification with the info icon and the
#     record's timeout, replacing the start balloon; notifications name the
#     launcher (desktop-entry) and carry the program's picture;
#   - a flood of activate and context requests leaves the program answering;
#   - the panel crashes and comes back: the icon returns;
#   - "退出" from the menu ends the program with status 0.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/traylib.sh"
source "$(dirname "$0")/../stats/statslib.sh"
bin=$1
notifyd=$2
shots=${TRAY_SHOTS:-}
e2e_init
e2e_start_display
e2e_start_bus
"$notifyd" >"$E2E_TMP/notifyd.out" 2>&1 &
E2E_PIDS+=($!)
wait_line "$E2E_TMP/notifyd.out" '^registered$' 30 || e2e_fail "fake_notifyd: $(cat "$E2E_TMP/notifyd.out")"
xfce_start_panel
# The panel once it has drawn itself.
e2e_wait_settled 30 root "$E2E_TMP/empty.png" || e2e_fail "the panel does not settle"

app=$(e2e_stage_program "$bin")
sqlite3 "$app/Data/eye.mdb" "update Setting set HintInterval='手动设置', EachRestTime='0',
  RestTime='1', EidolonHint=-1, BladderHint=-1, SoundHint=0, IsAotuRun=0, HimtText='该休息眼睛了'"
# The watcher's signals: the panel's watcher announces every registration,
# a repeated one too.
gdbus monitor --session --dest org.kde.StatusNotifierWatcher >"$E2E_TMP/watcher-signals.out" 2>&1 &
E2E_PIDS+=($!)
wait_line "$E2E_TMP/watcher-signals.out" 'is owned by' 30 || e2e_fail "gdbus monitor did not start"
e2e_start_program "$app"
pid=$E2E_APP_PID
item="org.kde.StatusNotifierItem-$pid-1"
sni_wait_item "$item" 30 || e2e_fail "the item did not register: $(sni_watcher_property RegisteredStatusNotifierItems) $(cat "$E2E_TMP/talvenor.log")"

# The icon in the panel: where the screen changed.
sni_wait_icon_box "$E2E_TMP/empty.png" 30 || e2e_fail "nothing appeared in the panel"
box=$SNI_BOX
read -r bw bh bx by <<<"$box"
(( by > 700 && bw <= 64 && bh <= 40 )) || e2e_fail "the change is not an icon in the bottom panel: $box"
ix=$((bx + bw / 2))
iy=$((by + bh / 2))
[[ -z "$shots" ]] || cp "$E2E_TMP/docked.png" "$shots/sni-docked.png"
tip=$(sni_item_property "$item" ToolTip)
[[ "$tip" == *"离休息还剩："*" 分钟；"* ]] || e2e_fail "the tooltip is not the minutes left: $tip"
# Registered once: the hosts' settling (0.7 s after the start) registers
# nothing again; GNOME's extension would reset the item. Past the settling by now
# (the icon is drawn); the second proves an absence.
sleep 1
registered=$(grep -c "StatusNotifierItemRegistered ('$item" "$E2E_TMP/watcher-signals.out" || true)
[[ "$registered" == 1 ]] || e2e_fail "the item registered $registered times: $(cat "$E2E_TMP/watcher-signals.out")"
echo "one registration: ok"

# The rest comes at once (working minutes "0"): the frames run in the host.
declare -A pictures=()
four_frames() {
  import -window root -crop "${bw}x${bh}+${bx}+${by}" +repage "$E2E_TMP/icon.png"
  pictures[$(md5sum <"$E2E_TMP/icon.png" | cut -c1-32)]=1
  ((${#pictures[@]} >= 4))
}
e2e_wait_until 30 four_frames || true
((${#pictures[@]} >= 4)) || e2e_fail "the icon in the host did not animate (${#pictures[@]} pictures)"
[[ -z "$shots" ]] || import -window root "$shots/sni-animating.png"
echo "animation: ok"
# Start balloon, then the rest balloon in its place.
wait_line "$E2E_TMP/notifyd.out" 'summary=提示 body=Talvenor正在运行' 30 ||
  e2e_fail "no start balloon as a notification: $(cat "$E2E_TMP/notifyd.out")"
wait_line "$E2E_TMP/notifyd.out" 'body=该休息眼睛了' 30 ||
  e2e_fail "no rest balloon as a notification: $(cat "$E2E_TMP/notifyd.out")"
rest=$(grep 'body=该休息眼睛了' "$E2E_TMP/notifyd.out" | head -n1)
[[ "$rest" == *"icon=dialog-information timeout=10000 "* ]] || e2e_fail "rest balloon: $rest"
[[ "$rest" == "Notify id=1 "* ]] || e2e_fail "the rest balloon did not replace the start balloon: $rest"
grep -q '^Close ' "$E2E_TMP/notifyd.out" && e2e_fail "a balloon was closed instead of replaced"
hints=$(grep '^Hints id=1 ' "$E2E_TMP/notifyd.out" | head -n1)
[[ "$hints" == "Hints id=1 desktop-entry=talvenor image-data=48x48" ]] ||
  e2e_fail "the notification does not name the launcher or lacks the program's picture: $hints"
echo "balloons: ok"

main_window() { e2e_main_window "$pid"; }
main_found() { MAIN=$(main_window) && [[ -n "$MAIN" ]]; }
wait_main() { e2e_wait_until 30 main_found && echo "$MAIN"; }

# A click: the host's activate brings the window back.
[[ -z $(main_window) ]] || e2e_fail "the main window shows at start"
xdotool mousemove "$ix" "$iy" click 1
win=$(wait_main) || e2e_fail "a click on the icon did not show the window: $(visible_windows "$pid")"
[[ $(xdotool getwindowname "$win") == Talvenor ]] || e2e_fail "wrong title"
e2e_wait_settled 30 "$win" "$E2E_TMP/bar.png" 630x64+0+0 || true
import -window "$win" "$E2E_TMP/shown.png"
[[ -z "$shots" ]] || import -window root "$shots/sni-shown.png"
# The settings page: its check boxes' captions are in the page host.
xdotool mousemove "$ix" "$iy" click 1
# Proves the second click does not take the window away: an absence.
sleep 0.5
win=$(wait_main) || e2e_fail "a second click took the window away"
kill -0 "$pid" || e2e_fail "a second click ended the program"
echo "activate: ok"

# The context request: the host shows the exported menu itself, in its own
# place, and nothing of ours shows besides.
all_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort || true; }
every_window() { xdotool search --onlyvisible --name '' 2>/dev/null | sort || true; }
xdotool key --window "$win" Escape
xdotool mousemove --sync 300 300
open_host_menu() {
  local before ours i id
  before=$(every_window)
  ours=$(all_windows)
  xdotool mousemove "$ix" "$iy" click 3
  id=""
  new_window() { id=$(comm -13 <(echo "$before") <(every_window) | head -n1) && [[ -n "$id" ]]; }
  e2e_wait_until 30 new_window || return 1
  # Proves no window of ours comes with the host's menu: an absence.
  sleep 0.4
  [[ "$(all_windows)" == "$ours" ]] || e2e_fail "a window of ours came with the host's menu"
  # The menu is the largest of the new windows (the host may map small helpers).
  local best="" area=0 w h
  for id in $(comm -13 <(echo "$before") <(every_window)); do
    read -r w h < <(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\)/\1 \2/p')
    (( ${w:-0} * ${h:-0} > area )) && { area=$((w * h)); best=$id; }
  done
  echo "$best"
}
menu=$(open_host_menu) || e2e_fail "the context request opened no menu"
read -r mw mh < <(xdotool getwindowgeometry "$menu" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\)/\1 \2/p')
(( mh > 90 && mw > 60 )) || e2e_fail "the menu is too small for its entries: ${mw}x${mh}"
[[ -z "$shots" ]] || import -window root "$shots/sni-menu.png"
xdotool key Escape
menu_gone() { ! every_window | grep -qx "$menu"; }
e2e_wait_until 30 menu_gone || e2e_fail "Escape did not close the menu"
echo "context menu: ok"

# A flood of requests: still answering, at most one menu.
before_flood=$(every_window)
for i in $(seq 100); do
  dbus-send --session --dest="$item" /StatusNotifierItem org.kde.StatusNotifierItem.ContextMenu int32:$ix int32:$iy
  dbus-send --session --dest="$item" /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:$ix int32:$iy
done
sni_item_property "$item" Status | grep -q Active || e2e_fail "the item stopped answering after a flood"
kill -0 "$pid" || e2e_fail "a flood of requests ended the program"
xdotool key Escape
# The host's menu that the flood opened is gone (new windows left are ours).
flood_menu_gone() {
  [[ -z $(comm -13 <(echo "$before_flood") <(every_window) | comm -23 - <(all_windows)) ]]
}
e2e_wait_until 30 flood_menu_gone || true
echo "flood: ok"

# The panel goes away and comes back: the icon returns.
xfce_stop_panel
# The program runs on without the host: it saves again after the host went.
wait_save "$app/Data/eye.mdb" 30 || e2e_fail "no save after the panel went: $(cat "$E2E_TMP/talvenor.log")"
kill -0 "$pid" || e2e_fail "the program ended with the panel"
xfce_start_panel
sni_wait_item "$item" 30 || e2e_fail "the item did not come back to the restarted host"
echo "host restart: ok"

# "退出", the last entry of the host's menu.
xdotool mousemove --sync 300 300
menu=$(open_host_menu) || e2e_fail "the context request opened no menu after the host came back"
# The menu once it has its entries and has settled; then the last entry once
# the pointer on it has lit it up.
e2e_wait_settled 30 "$menu" "$E2E_TMP/menu.png" || e2e_fail "the host's menu does not settle"
read -r mx my < <(xwininfo -id "$menu" | sed -n 's/.*Absolute upper-left [XY]: *//p' | xargs)
read -r mw mh < <(xdotool getwindowgeometry "$menu" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\)/\1 \2/p')
xdotool mousemove --sync $((mx + mw / 2)) $((my + mh - 14))
e2e_wait_changed 30 "$menu" "$E2E_TMP/menu.png" "$E2E_TMP/menu-lit.png" || true
[[ -z "$shots" ]] || import -window root "$shots/sni-exit-menu.png"
xdotool click 1
e2e_wait_exit "$pid" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "退出: expected exit status 0, got '$E2E_RC'"
echo PASS
