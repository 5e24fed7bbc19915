#!/usr/bin/env bash
# Processor time of the whole program on the input-device backend, inside the
# small virtual machine of the kernel-backed test (software emulation: no other
# way to have input devices here): idle, under 1000 pointer moves a second and
# under about 20 keys a second from uinput devices. The same busy loop timed in
# the machine and on this host gives the emulation's slow-down, to set the
# figures beside the X backend's (cpu_whole_program.sh).
#
#   cpu_in_vm.sh <release build>/bin <build>/tests/e2e/input/talvenor_uinput_driver CACHE_DIR [seconds]
#
# Use a build without sanitizers.
bin=$1
driver=$2
cache=$3
secs=${4:-10}
source "$(dirname "$0")/../../e2e/input/vm/vmlib.sh"
vm_prepare "$cache"
copy_with_libs "$driver" /t/uinput_driver
copy_with_libs "$bin/talvenor" /app/talvenor
for f in libkeyboardhook.so libmousehook.so; do copy_with_libs "$bin/$f" "/app/$f"; done
for f in Data res help "Eyes 2.ico"; do [[ -e "$bin/$f" ]] && cp -r "$bin/$f" "$root/app/"; done
plugin=$(find /usr/lib -path '*qt6/plugins/platforms/libqoffscreen.so' | head -n1)
[[ -n "$plugin" ]] || fail "Qt's offscreen platform plugin is missing"
copy_with_libs "$plugin"
[[ -d /etc/fonts ]] && cp -r /etc/fonts "$root/etc/"
font=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei' 2>/dev/null || true)
[[ -n "$font" && -f "$font" ]] && mkdir -p "$root/usr/share/fonts/t" && cp "$font" "$root/usr/share/fonts/t/"

vm_init_head >"$root/init"
cat >>"$root/init" <<INIT
secs=$secs
INIT
cat >>"$root/init" <<'INIT'
cd /t
mkfifo driver.in
./uinput_driver bench <driver.in >driver.out 2>&1 &
exec 3>driver.in
await "driver: devices" 300 driver.out || { say "FAIL the driver made no devices"; finish; }
udevadm settle -t 30
# A fixed amount of work, to compare this machine's speed with the host's.
t0=$(cut -d' ' -f1 /proc/uptime)
i=0; while [ $i -lt 200000 ]; do i=$((i + 1)); done
t1=$(cut -d' ' -f1 /proc/uptime)
say "loop s=$(echo "$t0 $t1" | awk '{ print $2 - $1 }')"
mkdir -p /tmp/run /tmp/home
chmod 700 /tmp/run
export QT_QPA_PLATFORM=offscreen XDG_SESSION_TYPE=wayland HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run
/app/talvenor >/t/app.out 2>&1 &
pid=$!
started=""
j=0
while [ $j -lt 600 ]; do
  cat /proc/$pid/task/*/comm 2>/dev/null | grep -q mousehook && cat /proc/$pid/task/*/comm | grep -q keyboardhook && { started=1; break; }
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
  j=$((j + 1))
done
[ -n "$started" ] || { say "FAIL the program did not start its hooks"; sed 's/^/  | /' /t/app.out; finish; }
sleep 3
ticks() { sed 's/^.*) //' /proc/$pid/stat | awk '{ print $12 + $13 }'; }
# Each thread's ticks so far, as "name=ticks".
threads() {
  for t in /proc/$pid/task/*; do
    echo "$(tr ' ' '_' <$t/comm)=$(sed 's/^.*) //' $t/stat | awk '{ print $12 + $13 }')"
  done | tr '\n' ' '
}
n=0
for phase in "idle $secs" "moves $((secs * 1000))" "keys $((secs * 20))"; do
  c0=$(ticks)
  echo "$phase" >&3
  n=$((n + 1))
  k=0
  while [ "$(grep -c 'driver: done' driver.out)" -lt $n ] && [ $k -lt 1200 ]; do sleep 0.1; k=$((k + 1)); done
  c1=$(ticks)
  say "phase $(echo $phase | cut -d' ' -f1) count=$(echo $phase | cut -d' ' -f2) ticks=$((c1 - c0)) $(grep 'driver: done' driver.out | tail -n1 | sed 's/.* //')"
  say "threads so far: $(threads)"
done
kill -0 $pid 2>/dev/null && say "program alive"
echo quit >&3
say "ran"
finish
INIT
vm_boot 400
tr -d '\r' <"$log" | grep '^vm: ' || true
grep -q '^vm: program alive' "$log" || fail "the program ended during the measure: $(tail -n 30 "$log")"
t0=$(date +%s.%N)
busybox sh -c 'i=0; while [ $i -lt 200000 ]; do i=$((i + 1)); done'
t1=$(date +%s.%N)
host=$(echo "$t0 $t1" | awk '{ print $2 - $1 }')
vm=$(tr -d '\r' <"$log" | sed -n 's/^vm: loop s=//p')
hz=100  # the guest kernel's clock ticks
tr -d '\r' <"$log" | sed -n 's/^vm: phase //p' | while read -r name count ticks ms _; do
  ms=${ms#ms=}
  awk -v n="$name" -v c="${count#count=}" -v t="${ticks#ticks=}" -v ms="$ms" -v vm="$vm" -v host="$host" -v hz=$hz 'BEGIN {
    cpu = t * 1000 / hz; pct = 100 * cpu / ms; slow = vm / host
    printf "figure: %s (%s in %.1f s): %.2f %% of the emulated core; about %.3f %% of a host core (emulation %.0f times slower)\n",
      n, c, ms / 1000, pct, pct / slow, slow }'
done
