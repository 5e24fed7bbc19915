#!/usr/bin/env bash
# Processor time of the whole program inside the small virtual machine of the
# kernel-backed test (software emulation: the only way to have input devices
# here), on both backends in the same machine:
#   - X RECORD, under an Xvfb of the machine's own, driven by XTEST (the same
#     tool as cpu_whole_program.sh uses on this host), once as is and once
#     with a client listening: Xvfb sends the recorded events of an input no
#     client takes in bursts, but each one at once where a window takes it, as
#     on a desktop; the device backend reads each as the kernel delivers it;
#   - the input-device backend, driven by uinput devices;
#   - with COUNTD set to the counting service's program: the same devices
#     through talvenor-countd (running as a user of its own with the input
#     group), the time of the service and the program together.
# Each runs idle, under 1000 pointer moves a second and under a stream of keys
# (20 a second).
# Time on a processor comes from each thread's schedstat (nanoseconds, not
# clock-tick samples). Emulation slows system calls and wake-ups far more than
# plain arithmetic, so a figure of one backend means something only beside the
# other's, measured alike: the script prints each backend's cost per event and
# their ratio, and the cost of the X backend measured on this host by
# cpu_whole_program.sh turns that ratio into an estimate for this host. A busy
# loop timed in the machine and here is printed too, as the crude scale.
#
#   [COUNTD=<release build>/countd/talvenor-countd] \
#   cpu_in_vm.sh <release build>/bin <build>/tests/e2e/input/talvenor_uinput_driver
#                <build>/tests/e2e/input/talvenor_xtest CACHE_DIR [seconds]
#
# Use a build without sanitizers. ROUNDS=n repeats the phases n times in one boot.
# BACKENDS names the backends to measure, in order (default "x devices", or
# "x devices service" with COUNTD); the service's figure is its ratio to the
# device backend's, measured in the same boot.
# The machine has two processors unless VM_CPUS says otherwise: with one, each
# message a reader posts makes the program's main thread take the processor
# from it, a switch a desktop machine with several cores does not make.
bin=$1
driver=$2
xtest=$3
cache=$4
secs=${5:-10}
rounds=${ROUNDS:-1}
backends=${BACKENDS:-x devices${COUNTD:+ service}}
export VM_CPUS=${VM_CPUS:-2}
source "$(dirname "$0")/../../e2e/input/vm/vmlib.sh"
vm_prepare "$cache"
copy_with_libs "$driver" /t/uinput_driver
copy_with_libs "$xtest" /t/xtest
copy_with_libs "$bin/talvenor" /app/talvenor
for f in libkeyboardhook.so libmousehook.so; do copy_with_libs "$bin/$f" "/app/$f"; done
for f in Data res help "Eyes 2.ico"; do [[ -e "$bin/$f" ]] && cp -r "$bin/$f" "$root/app/"; done
plugin=$(find /usr/lib -path '*qt6/plugins/platforms/libqoffscreen.so' | head -n1)
[[ -n "$plugin" ]] || fail "Qt's offscreen platform plugin is missing"
copy_with_libs "$plugin"
[[ -d /etc/fonts ]] && cp -r /etc/fonts "$root/etc/"
font=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei' 2>/dev/null || true)
[[ -n "$font" && -f "$font" ]] && mkdir -p "$root/usr/share/fonts/t" && cp "$font" "$root/usr/share/fonts/t/"
vm_add_xvfb
if [[ -n "${COUNTD:-}" ]]; then
  copy_with_libs "$COUNTD" /t/talvenor-countd
  printf 'root:x:0:0::/root:/bin/sh\ncountd:x:1100:1100::/tmp:/bin/sh\n' >"$root/etc/passwd"
  printf 'root:x:0:\ninput:x:1050:countd\ncountd:x:1100:\n' >"$root/etc/group"
  mkdir -p "$root/lib/udev/rules.d"
  echo 'SUBSYSTEM=="input", KERNEL=="event*", GROUP="input", MODE="0660"' >"$root/lib/udev/rules.d/99-talvenor-bench.rules"
fi

vm_init_head >"$root/init"
cat >>"$root/init" <<INIT
secs=$secs
rounds=$rounds
backends="$backends"
INIT
vm_init_bench >>"$root/init"
vm_init_sessions >>"$root/init"
# The readers of the devices count for the user in front of the seat: the
# program runs in root's session, the active one.
echo 'session c1 0 root; activate c1' >>"$root/init"
cat >>"$root/init" <<'INIT'
# A fixed amount of work, to compare this machine's speed with the host's.
t0=$(cut -d' ' -f1 /proc/uptime)
i=0; while [ $i -lt 200000 ]; do i=$((i + 1)); done
t1=$(cut -d' ' -f1 /proc/uptime)
say "loop s=$(echo "$t0 $t1" | awk '{ print $2 - $1 }')"
mkdir -p /tmp/run
chmod 700 /tmp/run
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/run

now_ms() { awk '{ printf "%d", $1 * 1000 }' /proc/uptime; }
# Nanoseconds on a processor of all the program's threads so far, and of the
# counting service's where it runs.
prog_ns() { cat /proc/$pid/task/*/schedstat ${cpid:+/proc/$cpid/task/*/schedstat} 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
# Each thread's milliseconds and wake-ups so far, as "name=ms/wake-ups".
threads() {
  for t in /proc/$pid/task/* ${cpid:+/proc/$cpid/task/*}; do
    echo "$(tr ' ' '_' <$t/comm)=$(awk '{ printf "%d/%d", $1 / 1e6, $3 }' $t/schedstat)"
  done | tr '\n' ' '
}
start_program() {
  mkdir -p "$1"
  sh -c 'echo $$ >"$0/cgroup.procs" && exec env HOME="$1" /app/talvenor' "$(session_cg c1 0)" "$1" \
    >/t/app.out 2>&1 &
  pid=$!
  started=""
  j=0
  while [ $j -lt 600 ]; do
    cat /proc/$pid/task/*/comm 2>/dev/null | grep -q mousehook && cat /proc/$pid/task/*/comm | grep -q keyboardhook && { started=1; break; }
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
    j=$((j + 1))
  done
  [ -n "$started" ] || { say "FAIL the program did not start its hooks ($backend)"; sed 's/^/  | /' /t/app.out; finish; }
  sleep 3
}
stop_program() {
  kill -0 $pid 2>/dev/null && say "program alive ($backend)"
  kill -TERM $pid
  j=0
  while kill -0 $pid 2>/dev/null && [ $j -lt 100 ]; do sleep 0.1; j=$((j + 1)); done
}
# measure NAME EVENTS COMMAND...: the program's time while COMMAND runs.
measure() {
  name=$1 events=$2
  shift 2
  n0=$(prog_ns); m0=$(now_ms)
  "$@"
  n1=$(prog_ns); m1=$(now_ms)
  say "phase $backend $name events=$events ns=$((n1 - n0)) ms=$((m1 - m0))"
  say "threads so far: $(threads)"
}

measure_x() {
  backend=x
  start_xvfb
  export XDG_SESSION_TYPE=x11
  start_program /tmp/home-x
  r=0
  while [ $r -lt $rounds ]; do
    measure idle 0 sleep $secs
    measure moves $((secs * 1000)) ./xtest pointer 1000 $secs 200
    measure moves-listened $((secs * 1000)) ./xtest pointer 1000 $secs 200 listen
    measure keys $((secs * 20)) ./xtest keys 20 $secs
    measure keys-listened $((secs * 20)) ./xtest keys 20 $secs listen
    r=$((r + 1))
  done
  stop_program
  kill $xpid
  unset DISPLAY
}
measure_devices() {
  backend=${1:-devices}
  export XDG_SESSION_TYPE=wayland
  start_program /tmp/home-$backend
  r=0
  while [ $r -lt $rounds ]; do
    measure idle 0 drive idle $secs
    measure moves $((secs * 1000)) drive moves $((secs * 1000))
    measure keys $((secs * 20)) drive keys $((secs * 20))
    r=$((r + 1))
  done
  stop_program
}
# The same devices through the counting service, which runs as a user of its
# own with the input group; the program finds it at its usual socket.
measure_service() {
  mkdir -p /run/talvenor
  chown countd:countd /run/talvenor
  su countd -s /bin/sh -c "exec /t/talvenor-countd --socket /run/talvenor/countd.sock --idle-exit -1" >/t/countd.out 2>&1 &
  j=0
  while [ ! -S /run/talvenor/countd.sock ] && [ $j -lt 300 ]; do sleep 0.1; j=$((j + 1)); done
  cpid=$(pidof talvenor-countd || true)
  [ -n "$cpid" ] || { say "FAIL the counting service did not start"; sed 's/^/  | /' /t/countd.out; finish; }
  measure_devices service
  # What the service and the libraries said (a refusal, a device it could not open).
  sed 's/^/vm: countd says: /' /t/countd.out
  grep 'talvenor:' /t/app.out | sed 's/^/vm: program says: /'
  kill -0 $cpid 2>/dev/null && say "service alive"
  kill $cpid
  cpid=
}
for b in $backends; do
  measure_$b
done
echo quit >&3
say "ran"
finish
INIT
vm_boot $((300 + rounds * secs * 12))
tr -d '\r' <"$log" | grep '^vm: ' || true
for b in $backends; do
  grep -q "^vm: program alive ($b)" "$log" || fail "the program ended during the measure ($b): $(tail -n 30 "$log")"
done
[[ " $backends " != *" service "* ]] || grep -q '^vm: service alive' "$log" ||
  fail "the counting service ended during the measure: $(tail -n 30 "$log")"
t0=$(date +%s.%N)
busybox sh -c 'i=0; while [ $i -lt 200000 ]; do i=$((i + 1)); done'
t1=$(date +%s.%N)
host=$(echo "$t0 $t1" | awk '{ print $2 - $1 }')
vm=$(tr -d '\r' <"$log" | sed -n 's/^vm: loop s=//p')
# Per backend and phase: share of the emulated core, and the time per event
# above idle (medians over the rounds).
tr -d '\r' <"$log" | sed -n 's/^vm: phase //p' | awk -v vm="$vm" -v host="$host" '
  { split($3, e, "="); split($4, n, "="); split($5, m, "=")
    k = $1 " " $2; c[k]++; pct[k, c[k]] = 100 * n[2] / (m[2] * 1e6)
    ev[k, c[k]] = e[2]; ns[k, c[k]] = n[2]; ms[k, c[k]] = m[2]; order[++no] = k }
  function median(a, key, cnt,   i, j, t, v) {
    for (i = 1; i <= cnt; i++) v[i] = a[key, i]
    for (i = 1; i <= cnt; i++) for (j = i + 1; j <= cnt; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return cnt % 2 ? v[(cnt + 1) / 2] : (v[cnt / 2] + v[cnt / 2 + 1]) / 2 }
  END {
    slow = vm / host
    for (i = 1; i <= no; i++) { k = order[i]; if (seen[k]++) continue
      split(k, p, " "); idle = p[1] " idle"
      for (r = 1; r <= c[k]; r++) {
        above = ns[k, r] - ns[idle, r] / ms[idle, r] * ms[k, r]
        per[k, r] = ev[k, r] ? above / ev[k, r] / 1000 : 0 }
      printf "figure: %-7s %-5s %5.2f %% of the emulated core", p[1], p[2], median(pct, k, c[k])
      mp[k] = median(pct, k, c[k])
      if (p[2] != "idle") { pe[k] = median(per, k, c[k]); printf "; %.1f us of the emulated core per event above idle", pe[k] }
      printf " (%d rounds)\n", c[k] }
    for (w = 1; w <= 2; w++) { t = w == 1 ? "moves" : "keys"
      if (pe["x " t] > 0 && pe["x " t "-listened"] > 0)
        printf "figure: %s: the device backend costs %.2f times the X backend per event (%.2f times with a client listening)\n",
          t, pe["devices " t] / pe["x " t], pe["devices " t] / pe["x " t "-listened"] }
    for (w = 1; w <= 2; w++) { t = w == 1 ? "moves" : "keys"
      if (("service " t) in mp && mp["devices " t] > 0)
        printf "figure: %s: the counting service and the program together use %.2f times the processor time of the device backend (%.2f %% against %.2f %% of the emulated core; per event above idle %.2f times)\n",
          t, mp["service " t] / mp["devices " t], mp["service " t], mp["devices " t],
          (pe["devices " t] > 0 ? pe["service " t] / pe["devices " t] : 0) }
    printf "figure: a busy loop runs %.0f times slower in the machine than on this host\n", slow }'
