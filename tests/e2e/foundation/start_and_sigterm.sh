#!/usr/bin/env bash
# The real program starts in the tray without showing its window, and ends with
# status 0 on SIGTERM (and on SIGINT).
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../tray/traylib.sh"
source "$(dirname "$0")/../stats/statslib.sh"
bin=$1
e2e_init
e2e_start_display
e2e_start_bus
e2e_start_tray
app=$(e2e_stage_program "$bin")

for sig in TERM INT; do
  e2e_start_program "$app"
  pid=$E2E_APP_PID
  # Up and past its start: the icon docked and a save of its timer made.
  tray_wait_icon 30 >/dev/null || e2e_fail "the tray icon did not dock: $(cat "$E2E_TMP/talvenor.log")"
  wait_save "$app/Data/eye.mdb" 30 || e2e_fail "no save after the start: $(cat "$E2E_TMP/talvenor.log")"
  kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended by itself: $(cat "$E2E_TMP/talvenor.log")"
  if visible_windows "$pid" | grep -E '^630x451|Talvenor$' | grep -q 630x451; then
    e2e_fail "the main window is visible after start: $(visible_windows "$pid")"
  fi
  kill -s "$sig" "$pid"
  e2e_wait_exit "$pid" 30
  [[ "$E2E_RC" == "0" ]] || e2e_fail "SIG$sig: expected exit status 0, got '$E2E_RC'"
  echo "SIG$sig: exited with 0"
done
echo "PASS"
