#!/usr/bin/env bash
# How long after its start the program's tray icon docks, side by side with a
# bare Qt tray program (bare_tray, the floor), under Xvfb and trayer: once with
# no session bus, once with a session bus that has no StatusNotifierWatcher.
# The two programs take turns; prints each time and the medians.
#
#   dock_time.sh <build>/bin <build>/tests/bench/tray [rounds]
#
# Use a build without sanitizers (Release). Run by hand, not by ctest.
source "$(dirname "$0")/../../e2e/lib.sh"
bin=$1
tools=$2
rounds=${3:-11}
e2e_init
e2e_start_display 1024x768x24
e2e_start_tray
app=$(e2e_stage_program "$bin")
sqlite3 "$app/Data/eye.mdb" "update Setting set IsAotuRun=0, SoundHint=0"
# The program must dock, not hand its start to a copy left running.
export ASAN_OPTIONS=detect_leaks=0

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# One setting: rounds of both programs; prints the medians.
measure() {
  local what=$1 i bare=() ours=() t
  for i in $(seq "$rounds"); do
    t=$("$tools/dock_time" 10 "$tools/bare_tray") || e2e_fail "$what: the bare program did not dock"
    bare+=("$t")
    t=$("$tools/dock_time" 10 "$app/talvenor") || e2e_fail "$what: the program did not dock: $(cat "$E2E_TMP/talvenor.log" 2>/dev/null)"
    ours+=("$t")
  done
  local mb mo
  mb=$(printf '%s\n' "${bare[@]}" | median)
  mo=$(printf '%s\n' "${ours[@]}" | median)
  echo "$what: bare_tray ${bare[*]} ms"
  echo "$what: talvenor  ${ours[*]} ms"
  awk -v b="$mb" -v o="$mo" -v w="$what" \
    'BEGIN {printf "%s: median bare_tray %.1f ms, talvenor %.1f ms, ratio %.2f\n", w, b, o, o / b}'
}

(
  unset DBUS_SESSION_BUS_ADDRESS
  # No bus to find through the X display or the runtime folder either.
  export XDG_RUNTIME_DIR="$E2E_TMP/nobus"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  measure "no session bus"
)
e2e_start_bus
measure "session bus without a tray watcher"
