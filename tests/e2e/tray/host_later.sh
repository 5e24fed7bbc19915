#!/usr/bin/env bash
# A tray host that appears after the start, or comes back after it went away,
# gets the icon: the program's icon docks, and the component hears the
# "taskbar created" broadcast and adds its icon again.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/traylib.sh"
source "$(dirname "$0")/../stats/statslib.sh"
bin=$1
probe=$2
notifyd=$3
e2e_init
e2e_start_display
e2e_start_bus

tray_pid() { echo "${E2E_PIDS[-1]}"; }
adds_at_least() { [[ $(count_lines "$PROBE_OUT" '^shell ADD ok$') -ge $1 ]]; }

# The component, through the probe: one add at the start, one more per host.
probe_start "$probe"
adds=$(count_lines "$PROBE_OUT" '^shell ADD ok$')
[[ "$adds" == 1 ]] || e2e_fail "expected one add at the start, got $adds"
e2e_start_tray
tray_wait_icon 30 tray_probe >/dev/null || e2e_fail "the icon did not dock in a tray host started later"
e2e_wait_until 30 adds_at_least 2 || true
[[ $(count_lines "$PROBE_OUT" '^shell ADD ok$') == 2 ]] ||
  e2e_fail "the broadcast did not add the icon again: $(cat "$PROBE_OUT")"
# The host goes away and comes back.
first=$(tray_pid)
kill "$first"
wait "$first" 2>/dev/null || true
no_panel() { [[ -z $(xdotool search --name '^panel$' 2>/dev/null) ]]; }
e2e_wait_until 30 no_panel || e2e_fail "the first tray host's panel stayed"
e2e_start_tray
tray_wait_icon 30 tray_probe >/dev/null || e2e_fail "the icon did not dock again in the restarted host"
e2e_wait_until 30 adds_at_least 3 || true
[[ $(count_lines "$PROBE_OUT" '^shell ADD ok$') == 3 ]] ||
  e2e_fail "no add after the host came back: $(cat "$PROBE_OUT")"
# Still one icon of ours in the panel, and it still answers the mouse.
icon=$(tray_wait_icon 30 tray_probe)
# Proves no second icon of ours docks late: an absence, so a fixed time.
sleep 0.5
n=$(xwininfo -tree -id "$(xdotool search --name '^panel$' | head -n1)" | grep -c '("tray_probe"' || true)
[[ "$n" == 1 ]] || e2e_fail "expected one docked icon after the host came back, found $n"

read -r x y < <(window_centre "$icon")
xdotool mousemove "$x" "$y" click 3
wait_line "$PROBE_OUT" '^down 1$' 20 || e2e_fail "a right click on the re-docked icon was not reported"
probe_say quit
e2e_wait_exit "$PROBE_PID" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the probe ended with '$E2E_RC'"
kill "$(tray_pid)"
echo "broadcast: ok"

# The program itself, started with no tray host: its icon docks when one comes.
app=$(e2e_stage_program "$bin")
e2e_start_program "$app"
# Up without a tray host: its timer has made its first save.
wait_first_save "$app/Data/eye.mdb" 30 || e2e_fail "no first save without a tray host: $(cat "$E2E_TMP/talvenor.log")"
kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the program ended: $(cat "$E2E_TMP/talvenor.log")"
e2e_start_tray
tray_wait_icon 30 >/dev/null || e2e_fail "the program's icon did not dock in a tray host started later"
kill -TERM "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program ended with '$E2E_RC'"
echo "program: ok"

# A StatusNotifierItem host beside the X tray host takes the icon; when it goes
# away, the icon docks in the X tray host that stays.
"$notifyd" --watcher >"$E2E_TMP/watcher.out" 2>&1 &
watcher=$!
E2E_PIDS+=($watcher)
wait_line "$E2E_TMP/watcher.out" '^registered$' 20 || e2e_fail "fake watcher: $(cat "$E2E_TMP/watcher.out")"
e2e_start_program "$app"
wait_line "$E2E_TMP/watcher.out" "^Item org.kde.StatusNotifierItem-$E2E_APP_PID-" 30 ||
  e2e_fail "the item did not register with the StatusNotifierItem host: $(cat "$E2E_TMP/talvenor.log")"
# The hosts found at the start are not announced again once they have settled:
# the item registers once (a second registration resets it on GNOME). Proves
# an absence, so a fixed time beyond the 0.7 s of settling.
sleep 1.5
[[ $(count_lines "$E2E_TMP/watcher.out" '^Item ') == 1 ]] ||
  e2e_fail "the item registered more than once: $(cat "$E2E_TMP/watcher.out")"
[[ -z $(tray_icon_window) ]] || e2e_fail "the icon docked in the X tray as well"
kill "$watcher"
tray_wait_icon 30 >/dev/null || e2e_fail "the icon did not go to the X tray when the other host went"
kill -TERM "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program ended with '$E2E_RC'"
echo PASS
