# Shared by the tests that run a headless sway: sway refuses root, so an
# ordinary user made for the test runs it (and whatever the test starts in the
# session); the EXIT trap ends that user's processes and removes the user.
#
# Use (after sourcing ../lib.sh): sway_user_init; write "$E2E_TMP/sway.conf";
# sway_start [VAR=value ...]; then as_user / swaymsg_user.
# Sets: user, sock (sway's IPC socket name), wayland (the Wayland display name).

sway_user_init() {
  local tool
  for tool in sway swaymsg useradd userdel runuser pgrep; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (packages sway, passwd, util-linux, procps)"
  done
  [[ $(id -u) == 0 ]] || e2e_fail "this test makes a user of its own and must run as root"
  e2e_init
  user="talv$$"
  trap cleanup_user EXIT
  useradd -M -d "$E2E_TMP/home" -s /bin/sh "$user" || e2e_fail "cannot add the test user"
  mkdir -p "$E2E_TMP/home"
  chmod 755 "$E2E_TMP"
  chown -R "$user" "$E2E_TMP/home" "$XDG_RUNTIME_DIR"
}

# Everything the test user runs was started by this test (sway, Xwayland, the
# bus, the programs): end it by id, then remove the user.
cleanup_user() {
  local p
  for p in $(pgrep -u "$user" 2>/dev/null); do kill -KILL "$p" 2>/dev/null || true; done
  for _ in $(seq 50); do pgrep -u "$user" >/dev/null 2>&1 || break; sleep 0.1; done
  userdel "$user" >/dev/null 2>&1 || echo "warning: could not remove the test user $user" >&2
  e2e_cleanup
}

as_user() {
  runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 "$@"
}

# Starts sway with "$E2E_TMP/sway.conf" on the headless backend (extra
# environment as arguments) and waits until it takes IPC and Wayland clients.
sway_start() {
  as_user WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "$@" \
    sway -c "$E2E_TMP/sway.conf" >"$E2E_TMP/sway.log" 2>&1 &
  E2E_PIDS+=($!)
  sock=""
  wayland=""
  for _ in $(seq 200); do
    sock=$(cd "$XDG_RUNTIME_DIR" && ls sway-ipc.*.sock 2>/dev/null | head -n1) || true
    wayland=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* 2>/dev/null | grep -v '\.lock$' | head -n1) || true
    [[ -n "$sock" && -n "$wayland" ]] && break
    sleep 0.05
  done
  [[ -n "$sock" && -n "$wayland" ]] || e2e_fail "sway did not start: $(cat "$E2E_TMP/sway.log")"
}

swaymsg_user() { as_user SWAYSOCK="$XDG_RUNTIME_DIR/$sock" swaymsg "$@"; }
