#!/usr/bin/env bash
# The counting service between real kernel input devices and the real hook
# libraries, in the small virtual machine of vm_input.sh (qemu, software
# emulation, Debian's kernel unpacked, never installed). Login records are
# presented as logind keeps them (files under /run/systemd, sessions as
# cgroups), without logind.
#
# talvenor-countd runs as a user of its own with the input group. Two users
# outside the group each run the probe (which loads the hook libraries) in a
# graphical session of their own on seat0: alice's in front, bob's behind.
# alice cannot open the devices herself, yet her libraries post exactly the
# key-downs (a held key's repeats included), key-ups and clicks the driver
# made, its pointer travel within 1 %, and every key with the neutral
# virtual-key code; bob's get nothing. bob's session comes to the front: his
# libraries count the keys typed then, alice's nothing more. The service is
# killed (SIGKILL) and started again: the libraries connect again by
# themselves and go on counting. The service's device descriptors are
# read-only (/proc/PID/fdinfo).
#
# Use: vm_service.sh BIN_DIR PROBE DRIVER COUNTD CACHE_DIR
#   BIN_DIR holds libkeyboardhook.so and libmousehook.so; COUNTD is the
#   service's program; CACHE_DIR keeps the unpacked kernel between runs.
#   VM_KEEP=1 keeps the work folder.
set -euo pipefail
bin=$1
probe=$2
driver=$3
countd=$4
cache=$5

source "$(dirname "$0")/vmlib.sh"
vm_prepare "$cache"
vm_copy_drivers "$bin" "$probe" "$driver"
copy_with_libs "$countd" /t/talvenor-countd
echo 'root:x:0:0::/root:/bin/sh
countd:x:1100:1100::/tmp:/bin/sh
alice:x:1001:1001::/tmp:/bin/sh
bob:x:1002:1002::/tmp:/bin/sh' >"$root/etc/passwd"
echo 'root:x:0:
input:x:1050:countd
countd:x:1100:
alice:x:1001:
bob:x:1002:' >"$root/etc/group"

vm_init_head >"$root/init"
vm_init_sessions >>"$root/init"
cat >>"$root/init" <<'INIT'
cd /t
chmod 755 /t
session c1 1001 alice
session c2 1002 bob
activate c1
mkfifo driver.in alice.in bob.in
./uinput_driver <driver.in >driver.out 2>&1 &
exec 3>driver.in
await "driver: devices" 300 driver.out || { say "FAIL the driver made no devices"; finish; }
udevadm settle -t 30
export ASAN_OPTIONS=detect_leaks=0 XDG_SESSION_TYPE=wayland
mkdir -p /run/talvenor
chown countd:countd /run/talvenor
start_countd() {
  rm -f /run/talvenor/countd.sock
  su countd -s /bin/sh -c "exec /t/talvenor-countd --socket /run/talvenor/countd.sock --idle-exit -1" \
    >>countd.out 2>&1 &
  i=0
  while [ ! -S /run/talvenor/countd.sock ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  cpid=$(pidof talvenor-countd || true)
  [ -S /run/talvenor/countd.sock ] && [ -n "$cpid" ] || { say "FAIL the service did not start"; sed 's/^/  | /' countd.out; finish; }
}
# The client connections the service holds (its own sockets: the listening one).
clients() { ls -l /proc/$cpid/fd 2>/dev/null | grep -c 'socket:' || true; }
await_clients() {
  i=0
  while [ "$(clients)" -lt $(($1 + 1)) ] && [ $i -lt $2 ]; do sleep 0.1; i=$((i + 1)); done
  [ "$(clients)" -ge $(($1 + 1)) ]
}
# The service opens the devices only while someone is to get their input, and
# opening them takes a while in an emulated machine: input before that is
# nobody's. Waits until it holds every device its group may read.
devices() { ls -l /proc/$cpid/fd 2>/dev/null | grep -c '/dev/input/event' || true; }
await_devices() {
  want=$(($(ls /dev/input/ | grep -c '^event') - 1))
  i=0
  while [ "$(devices)" -lt $want ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  say "countd devices $(devices) of $want ($1), waited $i tenths of a second"
}
# report N: both probes' totals, the Nth time.
report() {
  echo report >&4
  echo report >&5
  await_count "probe: report" $1 300 alice.out && await_count "probe: report" $1 300 bob.out ||
    { say "FAIL the probes did not report"; finish; }
  say "alice $(grep 'probe: report' alice.out | tail -n1)"
  say "bob $(grep 'probe: report' bob.out | tail -n1)"
}
start_countd
say "countd user $(grep '^Uid:' /proc/$cpid/status | tr -s '\t' ' ') groups $(grep '^Groups:' /proc/$cpid/status | cut -f2)"
in_session c1 1001 su alice -s /bin/sh -c "cd /t && exec ./device_probe" <alice.in >alice.out 2>&1 &
exec 4>alice.in
in_session c2 1002 su bob -s /bin/sh -c "cd /t && exec ./device_probe" <bob.in >bob.out 2>&1 &
exec 5>bob.in
await "probe: start" 300 alice.out && await "probe: start" 300 bob.out || { say "FAIL the probes did not start"; finish; }
say "alice $(grep 'probe: start' alice.out) bob $(grep 'probe: start' bob.out)"
await_clients 4 100 || say "FAIL the service holds $(clients) sockets"
# alice may not read the devices herself.
su alice -s /bin/sh -c 'for e in /dev/input/event*; do dd if=$e of=/dev/null bs=1 count=0 2>/dev/null && echo "vm: alice opened $e"; done; true'
await_devices "alice in front"
echo go >&3
await "driver: expect" 600 driver.out || { say "FAIL the driver did not finish"; finish; }
say "$(grep 'driver: expect' driver.out)"
report 1
# The service's descriptors of the devices, with their open flags.
for fd in /proc/$cpid/fd/*; do
  case "$(readlink "$fd")" in
    /dev/input/event*) say "countd fd $(readlink "$fd") flags=$(sed -n 's/^flags:[[:space:]]*//p' /proc/$cpid/fdinfo/${fd##*/})" ;;
  esac
done
# bob's session comes to the front while nobody types; then keys.
activate c2
await_devices "bob in front"
echo "keys 5" >&3
await_count "driver: keys" 1 300 driver.out || { say "FAIL the driver did not type"; finish; }
report 2
# The service is killed and started again under the running libraries.
kill -9 $cpid
i=0
while [ -d /proc/$cpid ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
start_countd
await_clients 4 200 || { say "FAIL the libraries did not come back: $(clients) sockets"; finish; }
say "reconnected"
await_devices "after the restart"
echo "keys 3" >&3
await_count "driver: keys" 2 300 driver.out || { say "FAIL the driver did not type"; finish; }
report 3
echo quit >&4
echo quit >&5
sed 's/^/  | countd: /' countd.out
say "ran"
finish
INIT
vm_boot 240
console="$work/console.txt"
tr -d '\r' <"$log" >"$console"
sed -n 's/^  | //p' "$console"
grep '^vm: FAIL' "$console" && fail "$(grep '^vm: FAIL' "$console" | head -n1)"
field() { echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
expect=$(grep -o 'driver: expect.*' "$console" | tail -n1)
reports() { grep -o "^vm: $1 probe: report.*" "$console" | sed -n "$2p"; }

start=$(grep -o '^vm: alice probe: start.*' "$console" || true)
[[ "$start" == "vm: alice probe: start key=1 mouse=1 bob probe: start key=1 mouse=1" ]] ||
  fail "the libraries did not start through the service: $start"
grep -q '^vm: countd user.* groups .*1050' "$console" || fail "the service lacks the input group: $(grep '^vm: countd user' "$console")"
grep -q '^vm: alice opened' "$console" && fail "alice opened an input device herself: $(grep '^vm: alice opened' "$console")"
echo "ok: the service runs with the input group; alice, outside it, cannot open a device"

# Phase 1: alice in front gets everything, bob nothing.
a1=$(reports alice 1)
b1=$(reports bob 1)
for f in keydowns repeats keyups clicks; do
  [[ "$(field $f "$a1")" == "$(field $f "$expect")" ]] ||
    fail "$f: the driver made $(field $f "$expect"), alice's libraries posted $(field $f "$a1")"
  [[ "$(field $f "$b1")" == 0 ]] || fail "$f: bob, behind, got $(field $f "$b1")"
  echo "ok: $f $(field $f "$a1"), bob 0"
done
want=$(field travel "$expect")
got=$(field travel "$a1")
awk -v g="$got" -v w="$want" 'BEGIN { d = g - w; if (d < 0) d = -d; exit !(d <= w / 100) }' ||
  fail "travel: the driver moved $want pixels, alice's libraries posted $got"
echo "ok: travel $got of $want"
keys=$(field keys "$a1")
[[ -n "$keys" && -z "$(echo "$keys" | tr ',' '\n' | grep -v '^255$' | grep -v '^$' || true)" ]] ||
  fail "a key from the service carried a key's code: keys=$keys"
echo "ok: every key carried the neutral code 255, none a key's own"

# The device descriptors are read-only.
fds=$(grep -o '^vm: countd fd .*' "$console" || true)
[[ -n "$fds" ]] || fail "the service held no input device open"
while read -r line; do
  flags=${line##*flags=}
  (((8#$flags & 3) == 0)) || fail "a device descriptor is not read-only: $line"
done <<<"$fds"
echo "ok: the service's $(wc -l <<<"$fds") device descriptors are read-only"

# Phase 2: bob's session in front takes the counts over.
a2=$(reports alice 2)
b2=$(reports bob 2)
[[ "$(field keydowns "$b2")" == 5 && "$(field keyups "$b2")" == 5 ]] ||
  fail "bob in front should have 5 key-downs and key-ups: $b2"
[[ "$(field keydowns "$a2")" == "$(field keydowns "$a1")" ]] ||
  fail "alice, now behind, counted on: $a2"
echo "ok: bob's session in front counts 5 keys, alice's none"

# Phase 3: after SIGKILL and a new start, counting goes on, nothing twice.
grep -q '^vm: reconnected' "$console" || fail "the libraries did not connect again"
a3=$(reports alice 3)
b3=$(reports bob 3)
[[ "$(field keydowns "$b3")" == 8 ]] || fail "after the restart bob should have 8 key-downs: $b3"
[[ "$(field keydowns "$a3")" == "$(field keydowns "$a1")" && "$(field clicks "$a3")" == "$(field clicks "$a1")" ]] ||
  fail "alice's counts changed after the restart: $a3"
echo "ok: the service killed and started again, the libraries connected again and counted 3 more"
grep -o '^vm: countd devices.*' "$console" | sed 's/^vm: /figure: /'
grep -q 'ERROR: AddressSanitizer\|runtime error' "$log" && fail "sanitizer: $(grep -A20 'ERROR: AddressSanitizer\|runtime error' "$log")"
echo "PASS"
