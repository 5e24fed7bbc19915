#!/usr/bin/env bash
# "暂停提醒" from the tray menu, in both kinds of tray host. Working minutes "0"
# make a rest fall due at every tick, so the icon animates whenever reminders
# are on:
#   - XEmbed (trayer), our own menu: "暂停提醒" opens its submenu; "30 分钟"
#     stops the animation, which stays stopped; the menu then offers
#     "继续提醒" in its place, which brings the rests (and the animation) back;
#   - StatusNotifierItem (the Xfce panel): the host's menu has the submenu;
#     choosing "30 分钟" there pauses (the tooltip says until when) and the
#     exported menu swaps the entries; "继续提醒" restarts timing.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/traylib.sh"
bin=$1
notifyd=$2
shots=${TRAY_SHOTS:-}
e2e_init
e2e_start_display
e2e_start_bus
export XDG_CONFIG_HOME="$E2E_TMP/config"
app=$(e2e_stage_program "$bin")
sqlite3 "$app/Data/eye.mdb" "update Setting set HintInterval='手动设置', EachRestTime='0',
  RestTime='60', EidolonHint=-1, BladderHint=0, SoundHint=0, IsAotuRun=0"

# ------------------------------------------------------------------ XEmbed
e2e_start_tray
tray_pid=${E2E_PIDS[-1]}
e2e_start_program "$app"
pid=$E2E_APP_PID
icon=$(tray_wait_icon 30) || e2e_fail "the icon did not dock: $(cat "$E2E_TMP/talvenor.log")"
read -r ix iy < <(window_centre "$icon")
crop=$(xwininfo -id "$icon" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {printf "%dx%d+%d+%d", w, h, x, y}')
declare -A pictures=()
animating() {
  e2e_shot root "$E2E_TMP/icon.png" "$crop" || return 1
  pictures[$(md5sum <"$E2E_TMP/icon.png" | cut -c1-32)]=1
  ((${#pictures[@]} >= 4))
}
e2e_wait_until 30 animating || e2e_fail "the icon does not animate for the rest that is due"

all_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort || true; }
# Right click on the icon; prints the window that the click brings.
open_menu() {
  local before id i
  before=$(all_windows)
  xdotool mousemove "$ix" "$iy" click 3
  for i in $(seq 400); do
    id=$(comm -13 <(echo "$before") <(all_windows) | head -n1)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
menu=$(open_menu) || e2e_fail "a right click opened no menu"
before=$(all_windows)
# The third entry, then into its submenu.
xdotool key Down Down Down Right
sub=""
submenu_open() { sub=$(comm -13 <(echo "$before") <(all_windows) | head -n1) && [[ -n "$sub" ]]; }
e2e_wait_until 30 submenu_open || e2e_fail "\"暂停提醒\" opened no submenu"
read -r sw sh < <(xdotool getwindowgeometry "$sub" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\)/\1 \2/p')
(( sh > 60 && sw > 40 )) || e2e_fail "the submenu is too small for its four entries: ${sw}x${sh}"
e2e_wait_settled 30 "$sub" "$E2E_TMP/submenu.png" || true
[[ -z "$shots" ]] || import -window root "$shots/pause-xembed-submenu.png"
xdotool key Return  # "30 分钟", the submenu's first entry
# The animation stops and stays stopped: the icon alike over more than a
# second, three frames' time.
e2e_wait_settled 30 root "$E2E_TMP/still.png" "$crop" || e2e_fail "the animation went on during the pause"
kill -0 "$pid" || e2e_fail "the program ended"
echo "xembed pause: ok"

menu=$(open_menu) || e2e_fail "a right click opened no menu while paused"
e2e_wait_settled 30 "$menu" "$E2E_TMP/paused-menu.png" || true
[[ -z "$shots" ]] || import -window root "$shots/pause-xembed-resume.png"
before=$(all_windows)
xdotool key Down Down Down
# "继续提醒" is a plain entry: Right opens nothing.
xdotool key Right
# Proves no submenu comes for the third entry now: an absence.
sleep 0.3
[[ "$(all_windows)" == "$before" ]] || e2e_fail "the third entry still opens a submenu while paused"
xdotool key Return
pictures=()
e2e_wait_until 30 animating || e2e_fail "\"继续提醒\" did not bring the rests back"
echo "xembed resume: ok"
kill -TERM "$pid"
e2e_wait_exit "$pid" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program ended with '$E2E_RC'"
kill "$tray_pid"
wait "$tray_pid" 2>/dev/null || true

# ------------------------------------------------------- StatusNotifierItem
"$notifyd" >"$E2E_TMP/notifyd.out" 2>&1 &
E2E_PIDS+=($!)
wait_line "$E2E_TMP/notifyd.out" '^registered$' 30 || e2e_fail "fake_notifyd: $(cat "$E2E_TMP/notifyd.out")"
xfce_start_panel
e2e_wait_settled 30 root "$E2E_TMP/empty.png" || e2e_fail "the panel does not settle"
e2e_start_program "$app"
pid=$E2E_APP_PID
item="org.kde.StatusNotifierItem-$pid-1"
sni_wait_item "$item" 30 || e2e_fail "the item did not register: $(cat "$E2E_TMP/talvenor.log")"
sni_wait_icon_box "$E2E_TMP/empty.png" 30 || e2e_fail "nothing appeared in the panel"
read -r bw bh bx by <<<"$SNI_BOX"
ix=$((bx + bw / 2))
iy=$((by + bh / 2))

layout() {
  gdbus call --session --timeout 2 --dest "$item" --object-path /MenuBar \
    --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' '@as []'
}
# The id of the entry labelled $1 in the layout.
entry_id() { layout | grep -oP "\\(\\K[0-9]+(?=, \\{[^}]*'label': <'$1'>)" | head -n1; }
tooltip() { sni_item_property "$item" ToolTip; }
l=$(layout)
grep -qP "'children-display': <'submenu'>, 'label': <'暂停提醒'>" <<<"$l" ||
  e2e_fail "the exported menu has no submenu \"暂停提醒\": $l"
for entry in '30 分钟' '1 小时' '2 小时' '直到明天'; do
  [[ -n $(entry_id "$entry") ]] || e2e_fail "the exported submenu has no \"$entry\": $l"
done

# The host's own menu: its context request, then into the submenu, as a user.
every_window() { xdotool search --onlyvisible --name '' 2>/dev/null | sort || true; }
before=$(every_window)
xdotool mousemove "$ix" "$iy" click 3
appeared() { [[ -n $(comm -13 <(echo "$before") <(every_window)) ]]; }
# The menus open above the panel's right end; nothing else there moves (the
# icon animates in the panel below).
corner=400x360+$((1024 - 400))+$((by - 360))
e2e_wait_until 30 appeared || e2e_fail "the context request opened no menu"
e2e_wait_settled 30 root "$E2E_TMP/host-menu.png" "$corner" || true
before=$(every_window)
xdotool key Down Down Down Right
e2e_wait_until 30 appeared || e2e_fail "the host's menu opened no submenu for \"暂停提醒\""
e2e_wait_settled 30 root "$E2E_TMP/host-submenu.png" "$corner" || true
[[ -z "$shots" ]] || import -window root "$shots/pause-sni-submenu.png"
xdotool key Return
paused() { tooltip | grep -q '提醒已暂停至'; }
e2e_wait_until 30 paused || e2e_fail "choosing \"30 分钟\" in the host did not pause: $(tooltip)"
resume_shown() { layout | grep -qP "\\{'label': <'继续提醒'>\\}"; }
e2e_wait_until 30 resume_shown || e2e_fail "\"继续提醒\" is not shown while paused: $(layout)"
layout | grep -qP "'label': <'暂停提醒'>, 'visible': <false>" ||
  e2e_fail "\"暂停提醒\" still shows while paused: $(layout)"
echo "sni pause: ok"

id=$(entry_id '继续提醒')
resumed() { tooltip | grep -q '离休息还剩'; }
# The menu drops a click that follows another within a tenth of a second (a
# flood): the host's click above may be that recent, so click until it takes.
click_resume() {
  gdbus call --session --timeout 2 --dest "$item" --object-path /MenuBar \
    --method com.canonical.dbusmenu.Event "$id" clicked '<0>' 0 >/dev/null
  sleep 0.2
  resumed
}
e2e_wait_until 30 click_resume || e2e_fail "\"继续提醒\" did not end the pause: $(tooltip)"
wait_line "$E2E_TMP/notifyd.out" 'summary=已经开始从新计时' 30 ||
  e2e_fail "the end of the pause brought no restart balloon: $(cat "$E2E_TMP/notifyd.out")"
echo "sni resume: ok"
kill -TERM "$pid"
e2e_wait_exit "$pid" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program ended with '$E2E_RC'"
echo PASS
