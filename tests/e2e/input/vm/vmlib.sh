# Helpers for tests that boot a small virtual machine: qemu under software
# emulation with Debian's kernel (unpacked into a cache, never installed), a RAM
# disk of our own with busybox, udev and the evdev and uinput modules.
#
#   source vmlib.sh; vm_prepare CACHE_DIR; copy_with_libs FILE [PATH_IN_VM] ...;
#   vm_init_head >"$root/init"; cat >>"$root/init" <<...; vm_boot LIMIT_SECONDS
# vm_boot leaves the console's output in $log. VM_KEEP=1 keeps the work folder;
# VM_CPUS=n gives the machine n processors (1 when unset).
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

vm_prepare() {
  cache=$1
  for tool in qemu-system-x86_64 busybox dpkg-deb; do
    command -v "$tool" >/dev/null || fail "$tool is missing (packages qemu-system-x86, busybox-static, dpkg)"
  done
  [[ -x /lib/systemd/systemd-udevd ]] || fail "systemd-udevd is missing (package udev)"

  # Debian's kernel, unpacked into the cache once.
  kdir="$cache/kernel"
  if ! ls "$kdir"/boot/vmlinuz-* >/dev/null 2>&1; then
    mkdir -p "$cache/deb"
    pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
    [[ -n "$pkg" ]] || fail "cannot tell which kernel package linux-image-amd64 names"
    (cd "$cache/deb" && apt-get download "$pkg" >/dev/null 2>&1) ||
      fail "cannot download $pkg from the package archive"
    rm -rf "$kdir.tmp"
    dpkg-deb -x "$cache"/deb/"$pkg"_*.deb "$kdir.tmp" || fail "cannot unpack $pkg"
    mv "$kdir.tmp" "$kdir"
    rm -rf "$cache/deb"
  fi
  vmlinuz=$(ls "$kdir"/boot/vmlinuz-* | head -n1)
  modules=$(ls -d "$kdir"/lib/modules/* | head -n1)
  evdev=$(find "$modules" -name 'evdev.ko*' | head -n1)
  uinput=$(find "$modules" -name 'uinput.ko*' | head -n1)
  [[ -n "$evdev" && -n "$uinput" ]] || fail "the kernel has no evdev or uinput module"

  work=$(mktemp -d /tmp/talvenor-vm.XXXXXX)
  trap vm_cleanup EXIT
  root="$work/root"
  mkdir -p "$root"/{bin,sbin,proc,sys,dev,run,tmp,t,lib/modules,lib/udev/rules.d,lib/systemd,etc}
  vm_base
}

# An X server for the machine: Xvfb, the keymap compiler it runs and the
# keymaps; no GLX (the machine has no drivers). Start it as /usr/bin/Xvfb.
vm_add_xvfb() {
  local tool
  for tool in Xvfb xkbcomp; do
    command -v "$tool" >/dev/null || fail "$tool is missing (packages xvfb, x11-xkb-utils)"
    copy_with_libs "$(command -v "$tool")"
  done
  mkdir -p "$root/usr/share/X11" "$root/var/lib/xkb"
  cp -r /usr/share/X11/xkb "$root/usr/share/X11/"
}

vm_cleanup() { [[ -n "${VM_KEEP:-}" ]] || rm -rf "$work"; }

# A file and every shared library it needs, at their own paths.
copy_with_libs() {
  local f=$1 dest=${2:-$1}
  mkdir -p "$root$(dirname "$dest")"
  cp -L "$f" "$root$dest"
  # A static program has no libraries (and ldd fails on it).
  { ldd "$f" 2>/dev/null || true; } | awk '/=> \// { print $3 } /^[ \t]*\/lib/ { print $1 }' | while read -r lib; do
    [[ -e "$root$lib" ]] && continue
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}

vm_base() {
  cp "$(command -v busybox)" "$root/bin/busybox"
  copy_with_libs /lib/systemd/systemd-udevd
  copy_with_libs "$(command -v udevadm)" /bin/udevadm
  for rules in 50-udev-default 60-input-id 60-evdev 70-mouse 70-touchpad; do
    [[ -f /lib/udev/rules.d/$rules.rules ]] && cp /lib/udev/rules.d/$rules.rules "$root/lib/udev/rules.d/"
  done
  [[ -d /usr/share/libinput ]] && mkdir -p "$root/usr/share" && cp -r /usr/share/libinput "$root/usr/share/"
  for m in "$evdev" "$uinput"; do
    case "$m" in
      *.xz) xz -dc "$m" >"$root/lib/modules/$(basename "${m%.xz}")" ;;
      *.zst) zstd -dcq "$m" >"$root/lib/modules/$(basename "${m%.zst}")" ;;
      *) cp "$m" "$root/lib/modules/" ;;
    esac
  done
}

# Copies what both kernel-backed tests drive into the machine: the probe and
# the uinput driver ($2, $3), the two hook libraries from folder $1, and the
# tablet descriptions libinput reads, as on any desktop that has libinput. The
# devices get a desktop's permissions: readable by the input group, and the
# test's "locked" device by nobody.
vm_copy_drivers() {
  copy_with_libs "$2" /t/device_probe
  copy_with_libs "$3" /t/uinput_driver
  copy_with_libs "$1/libkeyboardhook.so" /t/libkeyboardhook.so
  copy_with_libs "$1/libmousehook.so" /t/libmousehook.so
  cat >"$root/lib/udev/rules.d/99-talvenor-test.rules" <<'RULES'
SUBSYSTEM=="input", KERNEL=="event*", GROUP="input", MODE="0660"
SUBSYSTEM=="input", KERNEL=="event*", ATTRS{name}=="talvenor test locked", MODE="0000"
RULES
  [[ -d /usr/share/libwacom ]] && mkdir -p "$root/usr/share" && cp -r /usr/share/libwacom "$root/usr/share/"
  return 0
}

# The start of /init: mounts, modules, udev, and the helpers say, finish, await.
vm_init_head() {
cat <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin:/sbin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs run /run
mount -t tmpfs tmp /tmp
say() { echo "vm: $*"; }
finish() {
  for f in /t/driver.out /t/probe.out; do [ -f $f ] && sed 's/^/  | /' $f; done
  say "end"
  poweroff -f
}
insmod /lib/modules/evdev.ko || { say "FAIL evdev"; finish; }
insmod /lib/modules/uinput.ko || { say "FAIL uinput"; finish; }
/lib/systemd/systemd-udevd --daemon >/dev/null 2>&1
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle -t 30
# Waits up to $2 tenths of a second for a line matching $1 in file $3.
await() {
  i=0
  while [ $i -lt $2 ]; do
    grep -q "$1" "$3" 2>/dev/null && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}
# The lines matching $1 in file $2; await_count waits up to $3 tenths of a
# second for $2 of them in file $4.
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
INIT
}

# For /init, after vm_init_head: login records as logind keeps them, without
# logind. sd-login reads the seats', sessions' and users' files under
# /run/systemd and a process's session from its cgroup (cgroup2 at
# /sys/fs/cgroup). session ID UID NAME adds a graphical session of user UID on
# seat0; activate ID brings it to the front (the others go to the
# background); in_session ID UID CMD... runs CMD in the session's cgroup
# (session_cg ID UID names it: a process joins by writing its pid into its
# cgroup.procs).
vm_init_sessions() {
cat <<'INIT'
mount -t cgroup2 cgroup2 /sys/fs/cgroup || { say "FAIL cannot mount cgroup2"; finish; }
mkdir -p /run/systemd/seats /run/systemd/sessions /run/systemd/users /run/systemd/machines
: >/run/sessions.list
# Each file is written aside and moved in: a reader never sees half of one.
put() { cat >"$1.tmp" && mv "$1.tmp" "$1"; }
sessions_write() {
  front=$(cat /run/front 2>/dev/null || true)
  front_uid=
  all=
  while read -r id uid name; do
    all="$all $id"
    if [ "$id" = "$front" ]; then a=1; st=active; front_uid=$uid; else a=0; st=online; fi
    printf 'UID=%s\nUSER=%s\nACTIVE=%s\nSTATE=%s\nTYPE=wayland\nCLASS=user\nSEAT=seat0\nREMOTE=0\n' \
      "$uid" "$name" "$a" "$st" | put /run/systemd/sessions/$id
    printf 'NAME=%s\nSTATE=%s\nSESSIONS=%s\nDISPLAY=%s\n' "$name" "$st" "$id" "$id" |
      put /run/systemd/users/$uid
  done </run/sessions.list
  printf 'IS_SEAT0=1\nCAN_MULTI_SESSION=1\nCAN_TTY=1\nCAN_GRAPHICAL=1\nACTIVE=%s\nACTIVE_UID=%s\nSESSIONS=%s\n' \
    "$front" "$front_uid" "${all# }" | put /run/systemd/seats/seat0
}
session() {
  mkdir -p $(session_cg $1 $2)
  echo "$1 $2 $3" >>/run/sessions.list
  sessions_write
}
activate() {
  echo "$1" >/run/front
  sessions_write
}
session_cg() { echo /sys/fs/cgroup/user.slice/user-$2.slice/session-$1.scope; }
in_session() {
  cg=$(session_cg $1 $2)
  shift 2
  sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$cg" "$@"
}
INIT
}

# For /init, after vm_init_head, in the benchmarks: the uinput driver's
# measuring devices (the driver at /t/uinput_driver); drive LINE has the driver
# play LINE and waits until it has; start_xvfb starts the X server of
# vm_add_xvfb on :5 and sets DISPLAY.
vm_init_bench() {
cat <<'INIT'
cd /t
mkfifo driver.in
./uinput_driver bench <driver.in >driver.out 2>&1 &
exec 3>driver.in
await "driver: devices" 300 driver.out || { say "FAIL the driver made no devices"; finish; }
udevadm settle -t 30
driven=0
drive() {
  echo "$*" >&3
  driven=$((driven + 1))
  k=0
  while [ "$(grep -c 'driver: done' driver.out)" -lt $driven ] && [ $k -lt 1200 ]; do sleep 0.1; k=$((k + 1)); done
}
start_xvfb() {
  /usr/bin/Xvfb :5 -screen 0 1024x768x24 -nolisten tcp -noreset -extension GLX >/t/xvfb.out 2>&1 &
  xpid=$!
  j=0
  while [ ! -S /tmp/.X11-unix/X5 ] && [ $j -lt 300 ]; do sleep 0.1; j=$((j + 1)); done
  [ -S /tmp/.X11-unix/X5 ] || { say "FAIL Xvfb did not start"; sed 's/^/  | /' /t/xvfb.out; finish; }
  export DISPLAY=:5
}
INIT
}

vm_boot() {
  local limit=$1
  chmod +x "$root/init"
  (cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initrd.gz"

  log="$work/console.log"
  # Software emulation: a hang (a machine that cannot boot it) ends at the limit.
  set +e
  timeout "$limit" qemu-system-x86_64 -accel tcg -m 768 -smp "${VM_CPUS:-1}" -display none -monitor none \
    -serial file:"$log" -no-reboot -kernel "$vmlinuz" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 panic=-1 no_timer_check quiet loglevel=3 rdinit=/init" </dev/null >"$work/qemu.out" 2>&1
  rc=$?
  set -e
  [[ $rc == 124 ]] && fail "the virtual machine did not finish within $limit s (qemu under software emulation); console: $(tail -n 30 "$log")"
  [[ $rc == 0 ]] || fail "qemu ended with $rc: $(cat "$work/qemu.out") $(tail -n 30 "$log")"
  grep -q '^vm: ran' "$log" || fail "the test did not run in the machine: $(tail -n 40 "$log")"

}
