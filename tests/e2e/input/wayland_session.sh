#!/usr/bin/env bash
# The real program on a Wayland desktop (sway, headless, with XWayland), run by
# an ordinary user made for the test (sway refuses root) who may not read the
# input devices, with no counting service: the hook libraries find neither
# the service nor a device they may read and refuse; the statistics box says in its one line that keys
# and pointer cannot be counted; the countdown runs, the start balloon shows and
# the database gets the day's row, as on X11. The user is removed at the end.
# Screenshots stay in $E2E_SHOTS (default /tmp/talvenor-e2e-wayland).
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/sway_user.sh"
bin=$1
shots=${E2E_SHOTS:-/tmp/talvenor-e2e-wayland}
mkdir -p "$shots"
for tool in Xwayland sqlite3 xdotool import; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is missing (packages xwayland, sqlite3, xdotool, imagemagick)"
done
sway_user_init
app=$(e2e_stage_program "$bin")
out="$E2E_TMP/out"  # what the user's programs write
mkdir -p "$out"
chown -R "$user" "$app" "$out"
# Nothing of the test user's reaches an input device of this machine.
for dev in /dev/input/event*; do
  [[ -e "$dev" ]] || continue
  runuser -u "$user" -- test -r "$dev" && e2e_fail "the test user may read $dev: the refusal cannot be shown here"
done

cat >"$E2E_TMP/sway.conf" <<CONF
xwayland enable
output HEADLESS-1 resolution 1280x800
CONF
sway_start

# The program as sway starts it (WAYLAND_DISPLAY and DISPLAY set by sway), with
# a session bus of its own user; Xwayland starts with it.
as_user dbus-daemon --session --fork --print-address=1 --address="unix:path=$XDG_RUNTIME_DIR/bus" \
  >"$E2E_TMP/bus.addr" 2>&1 || e2e_fail "no session bus: $(cat "$E2E_TMP/bus.addr")"
# No counting service answers (whatever this machine has installed).
swaymsg_user exec "env DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus \
  TALVENOR_COUNTD_SOCKET=$E2E_TMP/no-countd.sock \
  sh -c 'echo \$DISPLAY \$WAYLAND_DISPLAY >$out/env; exec $app/talvenor >$out/talvenor.log 2>&1'" \
  >/dev/null || e2e_fail "sway does not run programs"
for _ in $(seq 200); do [[ -s "$out/env" ]] && break; sleep 0.05; done
[[ -s "$out/env" ]] || e2e_fail "sway did not start the program: $(tail -n 20 "$E2E_TMP/sway.log")"
read -r display wayland <"$out/env"
[[ -n "$wayland" && -n "$display" ]] || e2e_fail "sway set no WAYLAND_DISPLAY or DISPLAY: $(cat "$out/env")"
echo "session: WAYLAND_DISPLAY=$wayland DISPLAY=$display"
export DISPLAY=$display
pid=""
for _ in $(seq 200); do
  pid=$(pgrep -u "$user" -x talvenor | head -n1) && [[ -n "$pid" ]] && break
  sleep 0.05
done
[[ -n "$pid" ]] || e2e_fail "the program did not start: $(cat "$out/talvenor.log")"
alive() { kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended: $(cat "$out/talvenor.log")"; }

windows() {
  local id
  for id in $(as_user DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    eval "$(as_user DISPLAY="$display" xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    echo "$id $X $Y $WIDTH $HEIGHT"
  done
}

# 1. The start balloon: with no tray and no notification service, a window of
# the program's own.
balloon=""
for _ in $(seq 300); do
  balloon=$(windows | awk '!($4 == 630 && $5 == 451)' | head -n1)
  [[ -n "$balloon" ]] && break
  sleep 0.05
done
alive
[[ -n "$balloon" ]] || e2e_fail "no start balloon within 15 s"
echo "ok: start balloon ($balloon)"

# 2. A second start brings the main window back.
swaymsg_user exec "env DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus $app/talvenor" >/dev/null
win=""
for _ in $(seq 300); do
  win=$(windows | awk '$4 == 630 && $5 == 451' | head -n1)
  [[ -n "$win" ]] && break
  sleep 0.05
done
alive
[[ -n "$win" ]] || e2e_fail "a second start did not bring the main window back"
read -r wid _ _ _ _ <<<"$win"
# The statistics box, in the window's own picture (the settings page at 4,67).
box_shot() {
  as_user DISPLAY="$display" import -window "$wid" "$out/win-$1.png" 2>/dev/null || return 1
  cp "$out/win-$1.png" "$shots/window-$1.png"
  convert "$out/win-$1.png" -crop "217x185+$((4 + 376))+$((67 + 32))" +repage "$shots/box-$1.png"
}
# The line is drawn in dark red: count such pixels in the box.
red_pixels() {
  convert "$shots/box-$1.png" -fx '(r > 0.45 && g < 0.25 && b < 0.25) ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:
}
for _ in $(seq 100); do
  box_shot 1 && (($(red_pixels 1) > 20)) && break
  sleep 0.1
done
(($(red_pixels 1) > 20)) || e2e_fail "the statistics box shows no line about counting (see $shots/box-1.png)"
echo "ok: the statistics box says keys and pointer cannot be counted"

# 3. The countdown moves.
changed=""
for _ in $(seq 60); do
  sleep 0.5
  box_shot 2 || continue
  if ! compare -metric AE "$shots/box-1.png" "$shots/box-2.png" null: 2>/dev/null; then changed=1; break; fi
done
[[ -n "$changed" ]] || e2e_fail "the statistics box did not change within 30 s"
echo "ok: the countdown runs"

# 4. The database gets today's row within its five-second save, with nothing
# counted for keys, clicks or travel.
db="$app/Data/eye.mdb"
row=""
for _ in $(seq 150); do
  row=$(sqlite3 "$db" "select Ckey, CMouse, MoveMouse from Stat where Date like strftime('%Y-%m-%d', 'now', 'localtime') || '%'" 2>/dev/null || true)
  [[ -n "$row" ]] && break
  sleep 0.1
done
[[ -n "$row" ]] || e2e_fail "no row for today in the database"
[[ "$row" == "0|0|0" || "$row" == "0|0|0.0" ]] || e2e_fail "counted without any readable device: $row"
echo "ok: today's row is saved ($row)"
alive
grep -q 'ERROR: AddressSanitizer\|runtime error' "$out/talvenor.log" && e2e_fail "sanitizer: $(cat "$out/talvenor.log")"
echo "PASS"
