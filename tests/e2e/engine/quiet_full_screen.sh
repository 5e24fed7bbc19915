#!/usr/bin/env bash
# A rest falls due while a full-screen window has the focus (openbox as the
# window manager, balloons as notifications of a service on a private bus):
# no balloon while the window stays full screen, counting and saving go on;
# the window leaves full screen: the rest balloon comes.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../tray/traylib.sh"
source "$(dirname "$0")/../stats/statslib.sh"
bin=$1
fullscreen=$2
notifyd=$3
e2e_init
e2e_start_display
e2e_start_bus
# The options file of this test's own: the box at its default (on).
export XDG_CONFIG_HOME="$E2E_TMP/config"
"$notifyd" >"$E2E_TMP/notifyd.out" 2>&1 &
E2E_PIDS+=($!)
wait_line "$E2E_TMP/notifyd.out" '^registered$' 30 || e2e_fail "fake_notifyd: $(cat "$E2E_TMP/notifyd.out")"

openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
E2E_PIDS+=($!)
wm_up() { xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN; }
e2e_wait_until 30 wm_up || e2e_fail "openbox did not start: $(cat "$E2E_TMP/openbox.log")"

mkfifo "$E2E_TMP/window.in"
"$fullscreen" <"$E2E_TMP/window.in" >"$E2E_TMP/window.out" 2>&1 &
E2E_PIDS+=($!)
exec 6>"$E2E_TMP/window.in"
wait_line "$E2E_TMP/window.out" '^ready$' 30 || e2e_fail "no window: $(cat "$E2E_TMP/window.out")"
window=$(sed -n 's/^window //p' "$E2E_TMP/window.out")
active_is_window() {
  local active
  active=$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# //p')
  (( active == window ))
}
full() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
not_full() { ! full; }
# openbox focuses a new window, but one mapped while it was still starting is
# only managed: then the window is activated as a user would.
focused() {
  active_is_window && return 0
  xdotool windowactivate "$window" 2>/dev/null || true
  return 1
}
e2e_wait_until 30 focused || e2e_fail "the window did not get the focus"
echo full >&6
e2e_wait_until 30 full || e2e_fail "openbox did not make the window full screen"

# Working minutes "0": the rest falls due at the first tick.
app=$(e2e_stage_program "$bin")
sqlite3 "$app/Data/eye.mdb" "update Setting set HintInterval='手动设置', EachRestTime='0',
  RestTime='60', EidolonHint=-1, BladderHint=-1, SoundHint=0, IsAotuRun=0, HimtText='该休息眼睛了'"
e2e_start_program "$app"
wait_line "$E2E_TMP/notifyd.out" 'body=Talvenor正在运行' 30 ||
  e2e_fail "no start balloon: $(cat "$E2E_TMP/notifyd.out") $(cat "$E2E_TMP/talvenor.log")"
# Three saves: the rest has been due for ten seconds at least, and two of the
# program's checks while it waits have seen the window still full screen.
wait_first_save "$app/Data/eye.mdb" 30 || e2e_fail "no first save: $(cat "$E2E_TMP/talvenor.log")"
wait_save "$app/Data/eye.mdb" 12 || e2e_fail "the saves stopped while the rest waited"
wait_save "$app/Data/eye.mdb" 12 || e2e_fail "the saves stopped while the rest waited"
grep 'body=该休息眼睛了' "$E2E_TMP/notifyd.out" &&
  e2e_fail "the rest balloon came over a full-screen window"
active_is_window || e2e_fail "the full-screen window lost the focus"
full || e2e_fail "the window left full screen by itself"
[[ -z "${TRAY_SHOTS:-}" ]] || import -window root "$TRAY_SHOTS/quiet-full-screen.png"
echo "held while full screen: ok"

echo normal >&6
e2e_wait_until 30 not_full || e2e_fail "openbox did not take the window out of full screen"
wait_line "$E2E_TMP/notifyd.out" 'summary=提示 body=该休息眼睛了\\n请您休息：60分钟\.' 30 ||
  e2e_fail "the rest balloon did not come after full screen ended: $(cat "$E2E_TMP/notifyd.out")"
echo "comes when full screen ends: ok"

kill -TERM "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program ended with '$E2E_RC'"
echo PASS
