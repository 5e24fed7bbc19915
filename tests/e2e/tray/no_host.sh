#!/usr/bin/env bash
# The program on a desktop with no tray host and a notification service (as
# GNOME Shell ships): the start balloon arrives as a notification; choosing it
# shows the main window; closing hides it again; starting the program again
# brings it back; the launcher entry's desktop actions ("显示主窗口",
# "重新开始计时", "退出") act on the running copy; a tray host that appears
# later gets the icon, and its activate shows the window as with a host from
# the start.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/traylib.sh"
bin=$1
notifyd=$2
shots=${TRAY_SHOTS:-}
e2e_init
e2e_start_display
e2e_start_bus
mkfifo "$E2E_TMP/notifyd.in"
"$notifyd" <"$E2E_TMP/notifyd.in" >"$E2E_TMP/notifyd.out" 2>&1 &
E2E_PIDS+=($!)
exec 8>"$E2E_TMP/notifyd.in"
wait_line "$E2E_TMP/notifyd.out" '^registered$' 30 || e2e_fail "fake_notifyd: $(cat "$E2E_TMP/notifyd.out")"

app=$(e2e_stage_program "$bin")
e2e_start_program "$app"
pid=$E2E_APP_PID
main_window() { e2e_main_window "$pid"; }
main_found() { MAIN=$(main_window) && [[ -n "$MAIN" ]]; }
wait_main() { e2e_wait_until 30 main_found && echo "$MAIN"; }
no_main() { [[ -z $(main_window) ]]; }

# The start balloon, as a notification that can be chosen.
wait_line "$E2E_TMP/notifyd.out" '^Notify .*summary=提示 body=Talvenor正在运行' 30 ||
  e2e_fail "the start balloon did not arrive: $(cat "$E2E_TMP/notifyd.out") $(cat "$E2E_TMP/talvenor.log")"
line=$(grep '^Notify ' "$E2E_TMP/notifyd.out" | head -n1)
[[ "$line" == *"icon=dialog-information timeout=10000 actions=default,"* ]] || e2e_fail "start balloon: $line"
id=$(sed -n 's/^Notify id=\([0-9]*\) .*/\1/p' <<<"$line")
# Proves neither the window nor a popup comes with the start: an absence.
sleep 0.5
[[ -z $(main_window) ]] || e2e_fail "the main window shows at start"
xdotool search --onlyvisible --name '^提示$' >/dev/null 2>&1 && e2e_fail "a popup came as well as the notification"
echo "invoke $id" >&8
win=$(wait_main) || e2e_fail "choosing the start notification did not show the window: $(visible_windows "$pid")"
[[ $(xdotool getwindowname "$win") == Talvenor ]] || e2e_fail "wrong title"
if [[ -n "$shots" ]]; then
  e2e_wait_settled 30 "$win" "$E2E_TMP/bar.png" 630x64+0+0 || true
  import -window root "$shots/nohost-shown.png"
fi
echo "start notification: ok"

# Closing still hides it: the settings page's "最小化" closes the window.
read -r wx wy < <(xwininfo -id "$win" | sed -n 's/.*Absolute upper-left [XY]: *//p' | xargs)
xdotool mousemove $((wx + 4 + 526 + 37)) $((wy + 67 + 4 + 344 + 12)) click 1
e2e_wait_until 30 no_main || e2e_fail "closing did not hide the window"
kill -0 "$pid" || e2e_fail "closing the window ended the program"
echo "close hides: ok"

close_window() {
  local w=$1 wx wy i
  read -r wx wy < <(xwininfo -id "$w" | sed -n 's/.*Absolute upper-left [XY]: *//p' | xargs)
  xdotool mousemove $((wx + 4 + 526 + 37)) $((wy + 67 + 4 + 344 + 12)) click 1
  e2e_wait_until 30 no_main || e2e_fail "closing did not hide the window"
}

# Starting the program again brings the window back; the later start ends.
"$app/talvenor" >"$E2E_TMP/second.log" 2>&1 &
second=$!
e2e_wait_exit "$second" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the second start ended with '$E2E_RC': $(cat "$E2E_TMP/second.log")"
win=$(wait_main) || e2e_fail "a second start did not show the window"
kill -0 "$pid" || e2e_fail "the first copy ended"
close_window "$win"
echo "second start: ok"

# The launcher entry's desktop actions, run as a launcher runs them.
entry="$(dirname "$0")/../../../assets/icons/talvenor.desktop.in"
action_exec() {
  sed -n "/^\[Desktop Action $1\]/,/^\[/s/^Exec=@TALVENOR_EXEC@//p" "$entry"
}
run_action() {
  local args
  args=$(action_exec "$1")
  [[ -n "$args" ]] || e2e_fail "the launcher entry has no action $1"
  # shellcheck disable=SC2086
  "$app/talvenor" $args >"$E2E_TMP/action.log" 2>&1 &
  local p=$!
  e2e_wait_exit "$p" 30
  [[ "$E2E_RC" == 0 ]] || e2e_fail "action $1 ended with '$E2E_RC': $(cat "$E2E_TMP/action.log")"
}
run_action show
win=$(wait_main) || e2e_fail "the action 显示主窗口 did not show the window"
close_window "$win"
echo "action show: ok"
run_action restart
wait_line "$E2E_TMP/notifyd.out" 'summary=已经开始从新计时 body=离下一次休息还剩：45分钟.' 30 ||
  e2e_fail "the action 重新开始计时 did not restart the timing: $(cat "$E2E_TMP/notifyd.out")"
echo "action restart: ok"
# A pause and its end through the channel: "继续提醒" restarts timing with its
# balloon; asked while not paused it does nothing.
restarts() { count_lines "$E2E_TMP/notifyd.out" 'summary=已经开始从新计时'; }
n=$(restarts)
run_action pause-today
run_action resume
more_restarts() { (( $(restarts) > n )); }
e2e_wait_until 30 more_restarts || e2e_fail "the actions pause-today and resume did not restart timing"
n=$(restarts)
run_action resume
run_action restart
e2e_wait_until 30 more_restarts || e2e_fail "the action restart after resume did nothing"
(( $(restarts) == n + 1 )) || e2e_fail "resume while not paused restarted timing"
"$app/talvenor" --action pause-forever >"$E2E_TMP/action.log" 2>&1 && e2e_fail "an unknown pause was accepted"
echo "actions pause and resume: ok"

# A tray host appears: the icon docks there, and its activate shows the window.
xfce_start_panel
sni_wait_item "org.kde.StatusNotifierItem-$pid-" 30 ||
  e2e_fail "the icon did not dock in a host that appeared later: $(cat "$E2E_TMP/talvenor.log")"
gdbus call --session --timeout 2 --dest "org.kde.StatusNotifierItem-$pid-1" \
  --object-path /StatusNotifierItem --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null ||
  e2e_fail "the item does not answer"
win=$(wait_main) || e2e_fail "the host's activate did not show the window"
echo "host later: ok"

# The action 退出 ends the running copy.
run_action exit
e2e_wait_exit "$pid" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "退出 as a desktop action: the program ended with '$E2E_RC'"
echo "action exit: ok"
echo PASS
