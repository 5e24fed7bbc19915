#!/usr/bin/env bash
# Instructions the hook libraries' own threads run per input event, on both
# backends, in the small virtual machine of the kernel-backed test (the only
# place here with input devices). Counted by callgrind: user-space instructions
# do not depend on how slowly the machine is emulated, so unlike processor time
# they say what an event costs on real hardware. Each library's reader thread
# is counted whole: libinput (or XCB) reading and decoding, our translation,
# posting, waiting. The probe of the kernel-backed test loads the libraries:
#   - the input-device backend, fed by uinput devices (moves, then keys);
#   - X RECORD, under an Xvfb of the machine's own, fed by XTEST, with a client
#     taking the input as on a desktop.
#
#   instructions_in_vm.sh <release build>/bin <build>/tests/e2e/input/talvenor_uinput_driver
#       <build>/tests/e2e/input/talvenor_xtest <build>/tests/e2e/input/vm/talvenor_device_probe CACHE_DIR
#
# Use a build without sanitizers.
bin=$1
driver=$2
xtest=$3
probe=$4
cache=$5
source "$(dirname "$0")/../../e2e/input/vm/vmlib.sh"
vm_prepare "$cache"
copy_with_libs "$driver" /t/uinput_driver
copy_with_libs "$xtest" /t/xtest
copy_with_libs "$probe" /t/device_probe
for f in libkeyboardhook.so libmousehook.so; do copy_with_libs "$bin/$f" "/t/$f"; done
vm_add_xvfb
command -v valgrind >/dev/null || fail "valgrind is missing (package valgrind)"
# The valgrind command is a script that runs the program beside it.
cp "$(command -v valgrind)" "$root/bin/valgrind"
copy_with_libs "$(command -v valgrind).bin" /bin/valgrind.bin
vglib=/usr/libexec/valgrind
[[ -x $vglib/callgrind-amd64-linux ]] || fail "valgrind's callgrind tool is missing from $vglib"
mkdir -p "$root$vglib"
cp "$vglib"/callgrind-amd64-linux "$vglib"/vgpreload_core-amd64-linux.so "$vglib"/default.supp "$root$vglib/"

vm_init_head >"$root/init"
vm_init_bench >>"$root/init"
vm_init_sessions >>"$root/init"
# The readers of the devices count for the user in front of the seat: the
# program runs in root's session, the active one.
echo 'session c1 0 root; activate c1' >>"$root/init"
cat >>"$root/init" <<'INIT'
mkdir -p /tmp/run && chmod 700 /tmp/run
export XDG_RUNTIME_DIR=/tmp/run
reports=0
report() {
  echo report >&4
  reports=$((reports + 1))
  k=0
  while [ "$(grep -c 'probe: report' probe.out)" -lt $reports ] && [ $k -lt 3000 ]; do sleep 0.1; k=$((k + 1)); done
  grep 'probe: report' probe.out | tail -n1 | sed 's/^/vm: /'
}
# Starts the probe under callgrind, one count per thread.
start_probe() {
  rm -f probe.in probe.out cg.*
  mkfifo probe.in
  sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$(session_cg c1 0)" \
    valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file=/t/cg.out \
    ./device_probe <probe.in >probe.out 2>/t/valgrind.err &
  vpid=$!
  exec 4>probe.in
  reports=0
  await "probe: start key=1 mouse=1" 1200 probe.out || { say "FAIL the probe did not start ($backend)"; cat probe.out /t/valgrind.err | tail -n 20; finish; }
}
# Ends the probe and prints each reader thread's instructions.
stop_probe() {
  echo quit >&4
  exec 4>&-
  k=0
  while kill -0 $vpid 2>/dev/null && [ $k -lt 3000 ]; do sleep 0.1; k=$((k + 1)); done
  # Thread 1 is the probe's own (the starts); the readers come after it.
  for f in cg.out-*; do
    [ "$f" = cg.out-01 ] && continue
    if grep -q 'MouseInput::\|MouseEncoder::' $f; then kind=mouse
    elif grep -q 'KeyInput::\|KeyEncoder::' $f; then kind=keyboard
    else continue; fi
    say "count $backend $kind $(sed -n 's/^totals: *//p' $f | head -n1)"
  done
}

backend=devices
export XDG_SESSION_TYPE=wayland
start_probe
drive moves 3000
report
drive keys 100
report
stop_probe
say "events devices mouse 3000 keyboard 200"

backend=x
start_xvfb
export XDG_SESSION_TYPE=x11
start_probe
moves=$(./xtest pointer 1000 3 200 listen | sed -n 's/^events=\([0-9]*\).*/\1/p')
report
./xtest keys 20 5 listen >/dev/null
report
stop_probe
say "events x mouse $moves keyboard 200"
echo quit >&3
say "ran"
finish
INIT
vm_boot 1500
tr -d '\r' <"$log" | grep '^vm: ' || true
tr -d '\r' <"$log" | awk '
  /^vm: count / { ir[$3 " " $4] = $5 }
  /^vm: events / { ev[$3 " mouse"] = $5; ev[$3 " keyboard"] = $7 }
  END {
    n = 0
    for (k in ir) if (ev[k] > 0) {
      split(k, p, " ")
      per[k] = ir[k] / ev[k]
      printf "figure: %-7s %-8s %12d instructions for %5d events: %6.0f per event\n", p[1], p[2], ir[k], ev[k], per[k]
      n++
    }
    if (n < 4) { print "FAIL: not every count came"; exit 1 }
    printf "figure: the device backend runs %.2f times the instructions of the X backend per move, %.2f times per key event\n",
      per["devices mouse"] / per["x mouse"], per["devices keyboard"] / per["x keyboard"] }'
