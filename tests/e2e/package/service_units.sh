#!/usr/bin/env bash
# The counting service in the package: the binary and its two units where
# systemd looks for them; the maintainer scripts enable and start the socket
# where systemd runs, restart on an upgrade, stop and disable on removal (run
# with recording stand-ins for systemctl and its helpers, in a mount namespace
# of their own that shows /run/systemd/system); and a real install and removal
# on this machine, where systemd does not run, succeed and leave no link to a
# unit behind. The package is removed at the end, also on failure.
# $1: the folder that holds talvenor_*.deb.
source "$(dirname "$0")/../lib.sh"
deb_dir=$1

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
debs=("$deb_dir"/talvenor_*.deb)
[[ -f "${debs[0]}" ]] || e2e_fail "no talvenor_*.deb in $deb_dir"
deb=$(realpath "${debs[0]}")

exec 8>/tmp/talvenor-package-test.lock
flock -w 900 8 || e2e_fail "another package test holds /tmp/talvenor-package-test.lock"
if dpkg-query -W -f='${Status}' talvenor 2>/dev/null | grep -q 'ok installed'; then
  e2e_fail "a talvenor package is already installed here; this test would remove it"
fi

INSTALLED=""
cleanup() {
  local rc=$?
  if [[ -n "$INSTALLED" ]]; then
    dpkg --purge talvenor >/dev/null 2>&1 || echo "cleanup: could not remove the package" >&2
  fi
  e2e_cleanup
  exit "$rc"
}
e2e_init
trap cleanup EXIT
trap 'echo "FAIL: command at line $LINENO failed" >&2' ERR

# What the package holds.
root=$E2E_TMP/root
dpkg-deb -x "$deb" "$root"
bin=usr/libexec/talvenor/talvenor-countd
[[ -x "$root/$bin" ]] || e2e_fail "no executable $bin"
units=lib/systemd/system
for u in talvenor-countd.socket talvenor-countd.service; do
  [[ -f "$root/$units/$u" ]] || e2e_fail "no $units/$u"
done
grep -qx "ExecStart=/$bin" "$root/$units/talvenor-countd.service" ||
  e2e_fail "the service does not run /$bin"
grep -qx "ListenStream=/run/talvenor/countd.sock" "$root/$units/talvenor-countd.socket" ||
  e2e_fail "the socket is not /run/talvenor/countd.sock"

# The maintainer scripts where systemd runs.
control=$E2E_TMP/control
dpkg-deb -e "$deb" "$control"
shims=$E2E_TMP/shims
log=$E2E_TMP/calls
mkdir -p "$shims"
for tool in systemctl deb-systemd-helper deb-systemd-invoke; do
  cat >"$shims/$tool" <<SHIM
#!/bin/sh
echo "$tool \$*" >>"$log"
# A first install: the socket was never enabled or disabled by hand.
exit 0
SHIM
  chmod +x "$shims/$tool"
done
# Runs one maintainer script with systemd seemingly running; prints its calls.
with_systemd() {
  : >"$log"
  unshare -m sh -c 'mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system &&
                    PATH="$0:$PATH" "$@"' "$shims" "$@" ||
    e2e_fail "$* failed where systemd runs"
  cat "$log"
}
expect_calls() {
  local what=$1 got=$2 want=$3
  [[ "$got" == "$want" ]] || e2e_fail "$what: the calls were
$got
and not
$want"
}
expect_calls "first install" "$(with_systemd "$control/postinst" configure)" \
"deb-systemd-helper unmask talvenor-countd.socket
deb-systemd-helper --quiet was-enabled talvenor-countd.socket
deb-systemd-helper enable talvenor-countd.socket
systemctl --system daemon-reload
deb-systemd-invoke start talvenor-countd.socket"
expect_calls "upgrade" "$(with_systemd "$control/postinst" configure 0.9)" \
"deb-systemd-helper unmask talvenor-countd.socket
deb-systemd-helper --quiet was-enabled talvenor-countd.socket
deb-systemd-helper enable talvenor-countd.socket
systemctl --system daemon-reload
deb-systemd-invoke try-restart talvenor-countd.service
deb-systemd-invoke restart talvenor-countd.socket"
expect_calls "removal (prerm)" "$(with_systemd "$control/prerm" remove)" \
"deb-systemd-invoke stop talvenor-countd.socket talvenor-countd.service"
expect_calls "upgrade (prerm)" "$(with_systemd "$control/prerm" upgrade 1.1)" ""
expect_calls "removal (postrm)" "$(with_systemd "$control/postrm" remove)" \
"deb-systemd-helper purge talvenor-countd.socket
systemctl --system daemon-reload"

# A real install and removal here, where systemd does not run.
[[ ! -d /run/systemd/system ]] || { echo "SKIP: systemd runs on this machine"; exit 77; }
link=/etc/systemd/system/sockets.target.wants/talvenor-countd.socket
INSTALLED=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$E2E_TMP/apt.log" 2>&1 ||
  { cat "$E2E_TMP/apt.log"; e2e_fail "the package does not install where systemd does not run"; }
[[ -L "$link" ]] || e2e_fail "the socket is not enabled after the install ($link)"
[[ "$(readlink -f "$link")" == "/$units/talvenor-countd.socket" || -e "/$units/talvenor-countd.socket" ]] ||
  e2e_fail "the link $link points nowhere"
dpkg --remove talvenor >"$E2E_TMP/remove.log" 2>&1 ||
  { cat "$E2E_TMP/remove.log"; e2e_fail "the package does not remove"; }
[[ ! -e "$link" && ! -L "$link" ]] || e2e_fail "the socket stays enabled after the removal"
[[ ! -e "/$units/talvenor-countd.service" ]] || e2e_fail "the service's unit stays after the removal"
dpkg --purge talvenor >/dev/null 2>&1 || e2e_fail "the package does not purge"
INSTALLED=""
echo "PASS: the counting service's units install, enable, disable and go"
