#!/usr/bin/env bash
# With the delivered database set to work 0 minutes, rest 1 minute, the manual
# scheme and all three reminders on, the rest reminders of the real program come
# at its start (each step waits for what it looks for, with a limit that only
# catches a hang):
#   1. under trayer with a null sink: the tray icon animates, a balloon shows
#      beside it and the chime reaches the sink; then the settings page is shown
#      (screenshot kept in $E2E_SHOTS) and an exit asked for during the animation
#      test's ten-second wait takes effect only when the wait is over;
#   2. with no tray host and a notification service on the bus, the balloon's
#      text is the reminder text and "请您休息：1分钟.";
#   3. with the database gone, the settings cannot be loaded: the error is shown
#      in a box and the program goes on.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../tray/traylib.sh"
bin=$1
notifyd=$2
shots=${E2E_SHOTS:-/tmp/talvenor-e2e-settings}
mkdir -p "$shots"
reminder='该休息眼睛了'
e2e_init

# A staged copy of the program whose database holds the settings of this test.
stage() {
  local app
  app=$(e2e_stage_program "$bin")
  sqlite3 "$app/Data/eye.mdb" "update Setting set HintInterval='手动设置', EachRestTime='0',
    RestTime='1', EidolonHint=-1, BladderHint=-1, SoundHint=-1, SoundPath='',
    IsAotuRun=0, HimtText='$reminder'"
  echo "$app"
}
alive() { kill -0 "$1" 2>/dev/null || e2e_fail "the program ended: $(cat "$E2E_TMP/talvenor.log")"; }

# ---------------------------------------------------------------- 1. trayer
e2e_start_display 1024x768x24
e2e_start_bus
e2e_start_pulse
e2e_start_tray
app=$(stage)
[[ -f "$app/res/enter.wav" ]] || e2e_fail "res/enter.wav is not beside the program"
parec -d talvenor_null.monitor --format=s16le --rate=22050 --channels=1 \
  >"$E2E_TMP/sink.raw" 2>"$E2E_TMP/parec.log" &
parec_pid=$!
E2E_PIDS+=($parec_pid)
# The monitor delivers only after a moment: the program starts once silence flows.
for i in $(seq 200); do [[ -s "$E2E_TMP/sink.raw" ]] && break; sleep 0.05; done
[[ -s "$E2E_TMP/sink.raw" ]] || e2e_fail "the null sink's monitor delivers nothing: $(cat "$E2E_TMP/parec.log")"
e2e_start_program "$app"
pid=$E2E_APP_PID

# Samples the icon until it has shown $1 different pictures (up to 200 samples);
# fails when it does not animate. Sets PICTURES to the count seen.
icon_pictures() {
  local want=$1 i
  declare -A seen=()
  PICTURES=0
  for i in $(seq 200); do
    import -window "$icon" "$E2E_TMP/icon.png" 2>/dev/null || continue
    seen[$(md5sum <"$E2E_TMP/icon.png" | cut -c1-32)]=1
    PICTURES=${#seen[@]}
    ((PICTURES >= want)) && return 0
    sleep 0.15
  done
  return 1
}

icon=$(tray_wait_icon 30) || e2e_fail "the tray icon did not dock: $(cat "$E2E_TMP/talvenor.log")"
icon_pictures 3 || e2e_fail "the tray icon did not animate ($PICTURES pictures)"
alive "$pid"
echo "icon animating"

# A balloon beside the tray (a window of the program besides the icon).
balloon=""
for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
  geo=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
  [[ "$geo" == 630x451 || "$id" == "$((icon))" ]] && continue
  read -r gw gh <<<"${geo/x/ }"
  ((gw > 40 && gh > 20)) && balloon=$id
done
[[ -n "$balloon" ]] || e2e_fail "no balloon window beside the tray"
import -window root "$shots/rest-balloon.png"

# The chime reached the null sink: its loudest sample so far, read until it is
# loud enough.
sink_peak() {
  python3 -c '
import sys, array
data = open(sys.argv[1], "rb").read()
a = array.array("h")
a.frombytes(data[: len(data) // 2 * 2])
print(max((abs(x) for x in a), default=0))' "$E2E_TMP/sink.raw"
}
for i in $(seq 100); do
  peak=$(sink_peak)
  ((peak > 1000)) && break
  sleep 0.2
done
kill "$parec_pid" 2>/dev/null || true
wait "$parec_pid" 2>/dev/null || true
echo "null sink peak: $peak"
((peak > 1000)) || e2e_fail "the chime did not reach the sink (peak $peak)"

# The settings page, shown by a double click on the icon.
read -r ix iy < <(window_centre "$icon")
xdotool mousemove --sync "$ix" "$iy" click --repeat 2 --delay 60 1
win=$(wait_named_window Talvenor 20) || e2e_fail "the main window did not come back"
# The page is drawn once the window holds more than a few colours.
for i in $(seq 100); do
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root "$shots/settings-screen.png"
  convert "$shots/settings-screen.png" -crop "630x451+$X+$Y" +repage "$shots/settings-page.png"
  (($(convert "$shots/settings-page.png" -format %k info:) > 16)) && break
  sleep 0.1
done
echo "settings page: $shots/settings-page.png"

# The animation test (SpeedButton2 at 136,275 of the page). Its balloon, a
# window that was not there before the press, says the wait has begun; an exit
# asked for then takes effect only once the wait is over: the program lives on
# and its icon goes on animating.
before=" $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tr '\n' ' ') "
xdotool mousemove --sync $((X + 4 + 136 + 19)) $((Y + 71 + 275 + 10)) click 1
started_wait=""
for i in $(seq 200); do
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [[ "$before" == *" $id "* ]] || started_wait=$id
  done
  [[ -n "$started_wait" ]] && break
  sleep 0.05
done
[[ -n "$started_wait" ]] || e2e_fail "the animation test showed no balloon"
kill -TERM "$pid"
icon_pictures 3 || e2e_fail "the icon stopped animating after the exit request ($PICTURES pictures)"
kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended with the animation test's wait not over"
e2e_wait_exit "$pid" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program did not end well after the wait: '$E2E_RC'"
echo "tray, sound, exit during the wait: ok"

# ---------------------------------------------------------------- 2. the text
e2e_start_display 1024x768x24  # a display of its own, without a tray host
"$notifyd" >"$E2E_TMP/notifyd.out" 2>&1 &
E2E_PIDS+=($!)
wait_line "$E2E_TMP/notifyd.out" '^registered$' 30 || e2e_fail "fake_notifyd: $(cat "$E2E_TMP/notifyd.out")"
app=$(stage)
e2e_start_program "$app"
wait_line "$E2E_TMP/notifyd.out" '请您休息' 30 ||
  e2e_fail "no rest balloon: $(cat "$E2E_TMP/notifyd.out"); the program said: $(cat "$E2E_TMP/talvenor.log")"
line=$(grep '请您休息' "$E2E_TMP/notifyd.out" | head -n1)
echo "$line"
[[ "$line" == *"summary=提示 body=${reminder}\\n请您休息：1分钟." ]] || e2e_fail "unexpected rest balloon: $line"
kill -TERM "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 20
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program ended with '$E2E_RC'"

# ---------------------------------------------------------------- 3. no database
app=$(stage)
rm -f "$app/Data/eye.mdb"*
e2e_start_program "$app"
pid=$E2E_APP_PID
box=$(wait_named_window Talvenor 20) || e2e_fail "no error shown without the database"
geo=$(xdotool getwindowgeometry "$box" | sed -n 's/.*Geometry: //p')
[[ "$geo" != 630x451 ]] || e2e_fail "the main window showed instead of an error box"
import -window root "$shots/no-database.png"
# The program goes on: the box, once answered, goes away and the program lives.
xdotool windowactivate --sync "$box" key --window "$box" Return 2>/dev/null || true
for i in $(seq 200); do
  xdotool getwindowname "$box" >/dev/null 2>&1 || break
  xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$box" || break
  sleep 0.05
done
alive "$pid"
kill -TERM "$pid"
e2e_wait_exit "$pid" 20
[[ "$E2E_RC" == 0 ]] || e2e_fail "the program ended with '$E2E_RC'"
echo PASS
