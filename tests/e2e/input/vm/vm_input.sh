#!/usr/bin/env bash
# The real hook libraries read real kernel input devices: a small virtual
# machine (qemu, software emulation, Debian's kernel unpacked, never installed)
# boots a RAM disk of our own with busybox, udev, the libraries, a probe that
# loads them and a driver that makes uinput devices (keyboard, mouse, absolute
# pointer, and a touchpad plugged in while the hooks run and pulled out
# mid-touch). The probe runs as an ordinary user of the input group with one
# keyboard closed to it. The libraries must post exactly the key-downs (a held
# key's repeats included) and clicks the driver made on the devices they may
# read, and its pointer travel within 1 %; then stay responsive through a
# 1000 moves/s stream and a flood, and count the click after it.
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
copy_with_libs "$probe" /t/device_probe
copy_with_libs "$driver" /t/uinput_driver
copy_with_libs "$bin/libkeyboardhook.so" /t/libkeyboardhook.so
copy_with_libs "$bin/libmousehook.so" /t/libmousehook.so
# The probe runs as an ordinary user in the input group, as a desktop user
# with the permission would; one device is closed to it.
echo 'root:x:0:0::/root:/bin/sh
tester:x:1000:1000::/tmp:/bin/sh' >"$root/etc/passwd"
echo 'root:x:0:
input:x:1000:tester' >"$root/etc/group"
cat >"$root/lib/udev/rules.d/99-talvenor-test.rules" <<'RULES'
SUBSYSTEM=="input", KERNEL=="event*", GROUP="input", MODE="0660"
SUBSYSTEM=="input", KERNEL=="event*", ATTRS{name}=="talvenor test locked", MODE="0000"
RULES

vm_init_head >"$root/init"
cat >>"$root/init" <<'INIT'
cd /t
mkfifo driver.in probe.in
./uinput_driver <driver.in >driver.out 2>&1 &
exec 3>driver.in
await "driver: devices" 300 driver.out || { say "FAIL the driver made no devices"; finish; }
udevadm settle -t 30
export ASAN_OPTIONS=detect_leaks=0 XDG_SESSION_TYPE=wayland
ls -l /dev/input/ | grep event | sed 's/^/vm: node /'
su tester -s /bin/sh -c "cd /t && exec ./device_probe" <probe.in >probe.out 2>&1 &
exec 4>probe.in
await "probe: start" 300 probe.out || { say "FAIL the probe did not start"; finish; }
echo go >&3
await "driver: expect" 600 driver.out || { say "FAIL the driver did not finish"; finish; }
echo report >&4
await "probe: report" 300 probe.out || { say "FAIL the probe did not report"; finish; }
# A stream of 1000 moves a second, with the probe's processor time around it,
# then a flood and a click.
count() { grep -c "$1" "$2" 2>/dev/null || true; }
await_count() {
  i=0
  while [ $i -lt $3 ]; do
    [ "$(count "$1" "$4")" -ge "$2" ] && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}
echo cpu >&4
await_count "probe: cpu" 1 100 probe.out || { say "FAIL no processor time"; finish; }
echo stream >&3
await "driver: stream" 600 driver.out || { say "FAIL the stream did not end"; finish; }
echo cpu >&4
await_count "probe: cpu" 2 100 probe.out || { say "FAIL no processor time"; finish; }
echo burst >&3
await "driver: burst" 600 driver.out || { say "FAIL the flood did not end"; finish; }
echo report >&4
await_count "probe: report" 2 300 probe.out || { say "FAIL the probe did not report after the flood"; finish; }
echo quit >&4
echo done >&3
await "probe: stop" 100 probe.out
say "ran"
finish
INIT
vm_boot 240
tr -d '\r' <"$log" | sed -n 's/^  | //p'
expect=$(tr -d '\r' <"$log" | grep -o 'driver: expect.*' | tail -n1)
report=$(tr -d '\r' <"$log" | grep -o 'probe: report.*' | head -n1)
after=$(tr -d '\r' <"$log" | grep -o 'probe: report.*' | tail -n1)
stream=$(tr -d '\r' <"$log" | grep -o 'driver: stream.*' | tail -n1)
burst=$(tr -d '\r' <"$log" | grep -o 'driver: burst.*' | tail -n1)
cpu=$(tr -d '\r' <"$log" | grep -o 'probe: cpu ms=[0-9]*' | sed 's/.*=//' | tr '\n' ' ')
start=$(tr -d '\r' <"$log" | grep -o 'probe: start.*' | tail -n1)
field() { echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
[[ "$start" == "probe: start key=1 mouse=1" ]] || fail "the hooks did not start on the devices: $start"
# The locked keyboard's node was closed to the probe's user, the others open to its group.
tr -d '\r' <"$log" | grep -q '^vm: node c---------' || fail "no input device was closed to the probe: $(grep '^vm: node' "$log")"
tr -d '\r' <"$log" | grep -q '^vm: node crw-rw----.* input ' || fail "the input group cannot read the devices: $(grep '^vm: node' "$log")"
echo "ok: one device closed to the probe's user; its keys did not count, the others' did"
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
# The flood: the machine stayed responsive and the click after it counted once.
[[ "$(field clicks "$after")" == "$(field clicks "$burst")" ]] ||
  fail "after a flood of moves the click count is $(field clicks "$after"), not $(field clicks "$burst"): $after"
echo "ok: a click after $(field events "$burst") moves in $(field ms "$burst") ms counts once"
read -r cpu1 cpu2 <<<"$cpu"
echo "figure: hook libraries and probe inside the machine (software emulation, sanitizers): $((cpu2 - cpu1)) ms of processor time for $(field events "$stream") moves in $(field ms "$stream") ms"
grep -q 'ERROR: AddressSanitizer\|runtime error' "$log" && fail "sanitizer: $(grep -A20 'ERROR: AddressSanitizer\|runtime error' "$log")"
echo "PASS"
