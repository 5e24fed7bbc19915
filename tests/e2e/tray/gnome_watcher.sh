#!/usr/bin/env bash
# The program beside a StatusNotifierWatcher that behaves like GNOME Shell's
# AppIndicator extension: an item that registers a second time is reset and
# dropped, and an item may be dropped while its program stays on the bus.
#   - 20 starts: each registers its item once, and the item stays listed;
#   - the watcher is replaced by one that drops the first registration: the
#     item registers with the new watcher once, and after the drop once more,
#     and then stays;
#   - a watcher that drops every registration gets a bounded number of them.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/traylib.sh"
bin=$1
notifyd=$2
starts=${GNOME_WATCHER_STARTS:-20}
e2e_init
e2e_start_display
e2e_start_bus

# Starts a fake watcher with the given options; sets WATCHER_PID and WATCHER_OUT.
start_watcher() {
  WATCHER_OUT="$E2E_TMP/watcher.$RANDOM.out"
  "$notifyd" --watcher "$@" >"$WATCHER_OUT" 2>&1 &
  WATCHER_PID=$!
  E2E_PIDS+=($WATCHER_PID)
  wait_line "$WATCHER_OUT" '^registered$' 30 || e2e_fail "fake watcher: $(cat "$WATCHER_OUT")"
}
stop_watcher() {
  kill "$WATCHER_PID"
  wait "$WATCHER_PID" 2>/dev/null || true
}
registrations() { count_lines "$WATCHER_OUT" "^Item $1\$"; }

start_watcher --resets
app=$(e2e_stage_program "$bin")
sqlite3 "$app/Data/eye.mdb" "update Setting set IsAotuRun=0, SoundHint=0"
for n in $(seq "$starts"); do
  e2e_start_program "$app"
  pid=$E2E_APP_PID
  item="org.kde.StatusNotifierItem-$pid-1"
  wait_line "$WATCHER_OUT" "^Item $item\$" 30 ||
    e2e_fail "start $n: the item did not register: $(cat "$E2E_TMP/talvenor.log")"
  # Proves no second registration follows: an absence. The hosts' settling,
  # which once registered the item again, comes 0.7 s after the first.
  sleep 1.5
  [[ $(registrations "$item") == 1 ]] ||
    e2e_fail "start $n: the item registered $(registrations "$item") times: $(cat "$WATCHER_OUT")"
  sni_watcher_property RegisteredStatusNotifierItems | grep -q -- "$item" ||
    e2e_fail "start $n: the watcher no longer lists the item: $(cat "$WATCHER_OUT")"
  ((n == starts)) && break
  kill -TERM "$pid"
  e2e_wait_exit "$pid" 30
  [[ "$E2E_RC" == 0 ]] || e2e_fail "start $n: the program ended with '$E2E_RC'"
done
echo "$starts starts: one registration each, and the item stays"

# A new watcher (GNOME Shell restarted) that drops the first registration.
stop_watcher
start_watcher --resets --drops=1
wait_line "$WATCHER_OUT" "^Dropped $item\$" 30 ||
  e2e_fail "the item did not register with the new watcher: $(cat "$WATCHER_OUT")"
sni_wait_item "$item" 30 || e2e_fail "the dropped item did not come back: $(cat "$WATCHER_OUT")"
# Proves it is not registered over and over (a reset would drop it): an absence.
sleep 1.5
[[ $(registrations "$item") == 2 ]] ||
  e2e_fail "the dropped item registered $(registrations "$item") times: $(cat "$WATCHER_OUT")"
sni_watcher_property RegisteredStatusNotifierItems | grep -q -- "$item" ||
  e2e_fail "the item came back and went again: $(cat "$WATCHER_OUT")"
echo "dropped once: back once"

# A watcher that drops every registration: a few more tries, then no more.
stop_watcher
start_watcher --drops=1000
wait_line "$WATCHER_OUT" "^Dropped $item\$" 30 || e2e_fail "no registration with the third watcher"
settled=""
tries_settled() {
  local now
  now=$(registrations "$item")
  [[ "$now" == "$settled" ]] && return 0
  settled=$now
  sleep 3
  return 1
}
e2e_wait_until 60 tries_settled || e2e_fail "the item keeps registering: $(registrations "$item") times"
((settled >= 2 && settled <= 4)) ||
  e2e_fail "a watcher that always drops got $settled registrations (expected 2 to 4)"
kill -0 "$pid" || e2e_fail "the program ended"
echo "always dropped: $settled registrations, then none"

kill -TERM "$pid"
e2e_wait_exit "$pid" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program ended with '$E2E_RC'"
echo PASS
