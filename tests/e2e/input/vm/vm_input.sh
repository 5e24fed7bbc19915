#!/usr/bin/env bash
# The real hook libraries read real kernel input devices: a small virtual
# machine (qemu, software emulation, Debian's kernel unpacked, never installed)
# boots a RAM disk of our own with busybox, udev, the libraries, a probe that
# loads them and a driver that makes uinput devices (keyboard, mouse, absolute
# pointer, and a touchpad plugged in while the hooks run and pulled out
# mid-touch). The probe runs as an ordinary user of the input group, in the
# seat's active session (no counting service runs), with one keyboard closed
# to it; keys typed while another user's session is in front do not count. The libraries must post exactly the key-downs (a held
# key's repeats included) and clicks the driver made on the devices they may
# read, and its pointer travel within 1 %; then stay responsive through a
# 1000 moves/s stream and a flood, and count the click after it. Touchscreen,
# pen and touchpad cases (taps, drags, extra fingers, the barrel button, a
# clickpad's click, two-finger scrolling, taps with tapping off and on) must
# give their clicks at their mapped places, and wheel steps, never clicks.
#
# Use: vm_input.sh BIN_DIR PROBE DRIVER CACHE_DIR
#   BIN_DIR holds libkeyboardhook.so and libmousehook.so; CACHE_DIR keeps the
#   unpacked kernel between runs. VM_KEEP=1 keeps the work folder.
set -euo pipefail
bin=$1
probe=$2
driver=$3
cache=$4

source "$(dirname "$0")/vmlib.sh"
vm_prepare "$cache"
vm_copy_drivers "$bin" "$probe" "$driver"
# A desktop's settings for the case that runs on GNOME: tapping turned on.
mkdir -p "$root/t/schemas" "$root/t/config/glib-2.0/settings"
cat >"$root/t/schemas/touchpad.gschema.xml" <<'XML'
<schemalist><schema id="org.gnome.desktop.peripherals.touchpad" path="/org/gnome/desktop/peripherals/touchpad/">
<key name="tap-to-click" type="b"><default>false</default></key></schema></schemalist>
XML
glib-compile-schemas "$root/t/schemas" || fail "glib-compile-schemas failed (package libglib2.0-bin)"
printf '[org/gnome/desktop/peripherals/touchpad]\ntap-to-click=true\n' >"$root/t/config/glib-2.0/settings/keyfile"
# The probe runs as an ordinary user in the input group, as a desktop user
# with the permission would; one device is closed to it.
echo 'root:x:0:0::/root:/bin/sh
tester:x:1000:1000::/tmp:/bin/sh' >"$root/etc/passwd"
echo 'root:x:0:
input:x:1000:tester' >"$root/etc/group"

vm_init_head >"$root/init"
vm_init_sessions >>"$root/init"
cat >>"$root/init" <<'INIT'
# The probe's user is the one in front of the seat: reading the devices
# directly counts only then.
session c1 1000 tester
activate c1
cd /t
mkfifo driver.in probe.in
./uinput_driver <driver.in >driver.out 2>&1 &
exec 3>driver.in
await "driver: devices" 300 driver.out || { say "FAIL the driver made no devices"; finish; }
udevadm settle -t 30
export ASAN_OPTIONS=detect_leaks=0 XDG_SESSION_TYPE=wayland
export GSETTINGS_BACKEND=keyfile GSETTINGS_SCHEMA_DIR=/t/schemas XDG_CONFIG_HOME=/t/config
ls -l /dev/input/ | grep event | sed 's/^/vm: node /'
# How udev classed each device: libinput takes a device only as what it is told.
for d in /sys/class/input/event*; do
  echo "vm: udev $(cat $d/device/name | tr ' ' _) $(udevadm info -q property -p $d | grep '^ID_INPUT_[A-Z]*=1' | sort | tr '\n' ' ')"
done
in_session c1 1000 su tester -s /bin/sh -c "cd /t && exec ./device_probe" <probe.in >probe.out 2>&1 &
exec 4>probe.in
await "probe: start" 300 probe.out || { say "FAIL the probe did not start"; finish; }
echo go >&3
await "driver: expect" 600 driver.out || { say "FAIL the driver did not finish"; finish; }
echo report >&4
await "probe: report" 300 probe.out || { say "FAIL the probe did not report"; finish; }
# Touchscreen, pen and touchpad cases, one at a time: the driver names one
# and the desktop it needs (the probe starts its mouse hook anew on it), plays
# it and tells what it must give; the probe tells what came.
n=0
desktops=0
desktop=-
while :; do
  n=$((n + 1))
  echo next >&3
  await_count "driver: ready" $n 100 driver.out || { say "FAIL the driver did not name case $n"; finish; }
  ready=$(grep "driver: ready" driver.out | tail -n1)
  [ "$ready" = "driver: ready end" ] && break
  if [ "${ready##*desktop=}" != "$desktop" ]; then
    desktop=${ready##*desktop=}
    desktops=$((desktops + 1))
    echo "desktop $desktop" >&4
    await_count "probe: desktop" $desktops 300 probe.out || { say "FAIL the probe did not start anew on $desktop"; finish; }
  fi
  echo play >&3
  await_count "driver: case" $n 300 driver.out || { say "FAIL the driver did not play case $n"; finish; }
  echo case >&4
  await_count "probe: case" $n 300 probe.out || { say "FAIL the probe did not report case $n"; finish; }
done
# Another user's session comes to the front: keys typed then are not the
# probe's user's; back in front, they count again.
session c2 1001 other
activate c2
echo "keys 3" >&3
await_count "driver: keys" 1 300 driver.out || { say "FAIL the driver did not type"; finish; }
echo report >&4
await_count "probe: report" 2 300 probe.out || { say "FAIL the probe did not report"; finish; }
activate c1
echo "keys 2" >&3
await_count "driver: keys" 2 300 driver.out || { say "FAIL the driver did not type"; finish; }
echo report >&4
await_count "probe: report" 3 300 probe.out || { say "FAIL the probe did not report"; finish; }
# A stream of 1000 moves a second, with the probe's processor time around it,
# then a flood and a click.
echo cpu >&4
await_count "probe: cpu" 1 100 probe.out || { say "FAIL no processor time"; finish; }
echo stream >&3
await "driver: stream" 600 driver.out || { say "FAIL the stream did not end"; finish; }
echo cpu >&4
await_count "probe: cpu" 2 100 probe.out || { say "FAIL no processor time"; finish; }
echo burst >&3
await "driver: burst" 600 driver.out || { say "FAIL the flood did not end"; finish; }
echo report >&4
await_count "probe: report" 4 300 probe.out || { say "FAIL the probe did not report after the flood"; finish; }
echo quit >&4
echo done >&3
await "probe: stop" 100 probe.out
say "ran"
finish
INIT
vm_boot 240
# The console without carriage returns, in a file: grep -q reading a pipe would
# end its writer early, which pipefail reports as a failure.
console="$work/console.txt"
tr -d '\r' <"$log" >"$console"
sed -n 's/^  | //p' "$console"
expect=$(grep -o 'driver: expect.*' "$console" | tail -n1)
report=$(grep -o 'probe: report.*' "$console" | head -n1)
after=$(grep -o 'probe: report.*' "$console" | tail -n1)
stream=$(grep -o 'driver: stream.*' "$console" | tail -n1)
burst=$(grep -o 'driver: burst.*' "$console" | tail -n1)
cpu=$(grep -o 'probe: cpu ms=[0-9]*' "$console" | sed 's/.*=//' | tr '\n' ' ')
start=$(grep -o 'probe: start.*' "$console" | tail -n1)
field() { echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
[[ "$start" == "probe: start key=1 mouse=1" ]] || fail "the hooks did not start on the devices: $start"
# The locked keyboard's node was closed to the probe's user, the others open to its group.
grep -q '^vm: node c---------' "$console" || fail "no input device was closed to the probe: $(grep '^vm: node' "$log")"
grep -q '^vm: node crw-rw----.* input ' "$console" || fail "the input group cannot read the devices: $(grep '^vm: node' "$log")"
echo "ok: one device closed to the probe's user; its keys did not count, the others' did"
# udev classed the devices as a desktop's does, or libinput would pass them by.
for kind in TOUCHSCREEN:talvenor_test_touchscreen TABLET:talvenor_test_pen TOUCHPAD:talvenor_test_clickpad TOUCHPAD:talvenor_test_tappad; do
  grep -q "^vm: udev ${kind#*:} .*ID_INPUT_${kind%%:*}=1" "$console" ||
    fail "udev did not class ${kind#*:} as ${kind%%:*}: $(grep '^vm: udev' "$log")"
done
for f in keydowns repeats keyups clicks; do
  [[ "$(field $f "$report")" == "$(field $f "$expect")" ]] ||
    fail "$f: the driver made $(field $f "$expect"), the libraries posted $(field $f "$report")"
  echo "ok: $f $(field $f "$report")"
done
want=$(field travel "$expect")
got=$(field travel "$report")
awk -v g="$got" -v w="$want" 'BEGIN { d = g - w; if (d < 0) d = -d; exit !(d <= w / 100) }' ||
  fail "travel: the driver moved $want pixels, the libraries posted $got"
echo "ok: travel $got of $want"
[[ "$(field xbuttons "$report")" == 1 && "$(field wheel "$report")" == 3 ]] ||
  fail "side button and wheel: $report"
echo "ok: side button and wheel notches posted, not as clicks"
# Each pointer case: its button messages in order, each within 2 pixels of its
# place, and moves and wheel steps as it says (1 some, 0 none, -1 either).
wants=$(grep -o 'driver: case [a-z].*' "$console" || true)
gots=$(grep -o 'probe: case .*' "$console" || true)
[[ -n "$wants" ]] || fail "no pointer case was played"
grep -q 'probe: desktop .*start=0' "$console" &&
  fail "the mouse hook did not start anew: $(grep 'probe: desktop' "$log")"
[[ $(wc -l <<<"$wants") == $(wc -l <<<"$gots") ]] || fail "pointer cases: played $(wc -l <<<"$wants"), reported $(wc -l <<<"$gots")"
while IFS=$'\t' read -r want got; do
  awk -v want="$want" -v got="$got" '
    function field(s, k,   a, n, i) {
      n = split(s, a, " ")
      for (i = 1; i <= n; i++) if (index(a[i], k "=") == 1) return substr(a[i], length(k) + 2)
      return ""
    }
    function fits(rule, v) { rule += 0; v += 0; return rule == -1 || (rule == 0 && v == 0) || (rule == 1 && v > 0) }
    BEGIN {
      if (!fits(field(want, "moves"), field(got, "moves")) || !fits(field(want, "wheel"), field(got, "wheel"))) exit 1
      nw = split(field(want, "msgs"), w, ";")
      if (nw != split(field(got, "msgs"), g, ";")) exit 1
      for (i = 1; i <= nw; i++) {
        split(w[i], wa, "@")
        split(g[i], ga, "@")
        if (wa[1] != ga[1]) exit 1
        if (wa[2] == "*") continue
        split(wa[2], wp, ",")
        split(ga[2], gp, ",")
        if ((wp[1] - gp[1]) ^ 2 > 4 || (wp[2] - gp[2]) ^ 2 > 4) exit 1
      }
    }' || fail "${want#driver: case }: the libraries posted ${got#probe: case }"
  echo "ok: ${want#driver: case }"
done < <(paste <(echo "$wants") <(echo "$gots"))
# Keys count only while the probe's session is in front.
behind=$(grep -o 'probe: report.*' "$console" | sed -n 2p)
back=$(grep -o 'probe: report.*' "$console" | sed -n 3p)
[[ "$(field keydowns "$behind")" == "$(field keydowns "$report")" ]] ||
  fail "keys typed while another session was in front counted: $behind"
[[ "$(field keydowns "$back")" == $(($(field keydowns "$report") + 2)) ]] ||
  fail "keys typed back in front did not count: $back"
echo "ok: keys typed in another user's session count for nobody here; back in front they count"
# The flood: the machine stayed responsive and the click after it counted once.
[[ "$(field clicks "$after")" == "$(field clicks "$burst")" ]] ||
  fail "after a flood of moves the click count is $(field clicks "$after"), not $(field clicks "$burst"): $after"
echo "ok: a click after $(field events "$burst") moves in $(field ms "$burst") ms counts once"
read -r cpu1 cpu2 <<<"$cpu"
echo "figure: hook libraries and probe inside the machine (software emulation, sanitizers): $((cpu2 - cpu1)) ms of processor time for $(field events "$stream") moves in $(field ms "$stream") ms"
grep -q 'ERROR: AddressSanitizer\|runtime error' "$log" && fail "sanitizer: $(grep -A20 'ERROR: AddressSanitizer\|runtime error' "$log")"
echo "PASS"
