#!/usr/bin/env bash
# A StatusNotifierWatcher that holds its name and never answers (a hung tray
# host) beside an XEmbed tray host. Qt's tray icon would ask that watcher with
# blocking calls, so the program leaves its icon out while the watcher hangs:
# the program does not freeze (a second start shows the window at once), its
# start balloon still reaches the user, and once the hung watcher is gone the
# icon docks in the XEmbed host and its menu opens.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/traylib.sh"
bin=$1
notifyd=$2
e2e_init
e2e_start_display
e2e_start_bus
"$notifyd" --hung-watcher >"$E2E_TMP/notifyd.out" 2>&1 &
notifyd_pid=$!
E2E_PIDS+=($notifyd_pid)
wait_line "$E2E_TMP/notifyd.out" '^registered$' 30 || e2e_fail "fake_notifyd: $(cat "$E2E_TMP/notifyd.out")"
e2e_start_tray
app=$(e2e_stage_program "$bin")
e2e_start_program "$app"
pid=$E2E_APP_PID
wait_line "$E2E_TMP/notifyd.out" '^Notify .*summary=提示' 30 ||
  e2e_fail "the start balloon was lost beside a hung watcher: $(cat "$E2E_TMP/talvenor.log")"
"$app/talvenor" >"$E2E_TMP/second.log" 2>&1 &
second=$!
# These two limits are the proof of no freeze, not only hang catchers: a call
# blocked on the hung watcher would hold the program for the bus's 25 s.
e2e_wait_exit "$second" 10
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program did not answer a second start beside a hung watcher ('$E2E_RC')"
e2e_wait_window '^Talvenor$' 5 || e2e_fail "a second start did not show the window beside a hung watcher"
[[ -z $(tray_icon_window) ]] || e2e_fail "the icon docked while a watcher hangs (Qt may block on it)"

# The hung watcher goes away: the icon docks, and answers.
kill "$notifyd_pid"
icon=$(tray_wait_icon 30) || e2e_fail "the icon did not dock once the hung watcher was gone"
read -r ix iy < <(window_centre "$icon")
before=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort || true)
xdotool mousemove "$ix" "$iy" click 3
menu=""
menu_shown() {
  menu=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort) | head -n1)
  [[ -n "$menu" ]]
}
e2e_wait_until 30 menu_shown || true
[[ -n "$menu" ]] || e2e_fail "a right click opened no menu"
xdotool key Escape
kill -TERM "$pid"
e2e_wait_exit "$pid" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program ended with '$E2E_RC'"
echo PASS
