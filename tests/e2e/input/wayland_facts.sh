#!/usr/bin/env bash
# What the hook libraries learn from a real compositor: headless sway with two
# outputs of a known layout (one at scale 2, one turned and at a fractional
# scale) and a keyboard repeat unlike the defaults. Headless sway has no
# keyboard of its own: wtype's virtual keyboard gives its seat one. A probe
# linked with the session code prints the key repeat, keymap and screens in
# layout pixels; they must be what the configuration makes.
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/sway_user.sh"
probe=$1
command -v wtype >/dev/null || e2e_fail "wtype is missing (package wtype)"
sway_user_init
cp "$probe" "$E2E_TMP/probe"
chmod 755 "$E2E_TMP/probe"

# HEADLESS-1: 1280x800 device pixels at scale 2 -> 640x400 at 0,0.
# HEADLESS-2: 1200x900 turned by 90 degrees at scale 1.5 -> 600x800 at 640,0.
cat >"$E2E_TMP/sway.conf" <<CONF
xwayland disable
output HEADLESS-1 resolution 1280x800 position 0 0 scale 2
output HEADLESS-2 resolution 1200x900 position 640 0 scale 1.5 transform 90
input type:keyboard repeat_delay 333
input type:keyboard repeat_rate 42
CONF
sway_start WLR_HEADLESS_OUTPUTS=2
fail() { e2e_fail "$*
--- sway's outputs:
$(swaymsg_user -p -t get_outputs 2>&1 || true)
--- sway's log:
$(tail -n 30 "$E2E_TMP/sway.log")"; }

# sway takes clients before its outputs are made and configured: wait for both
# as its IPC reports them.
configured=""
for _ in $(seq 200); do
  outputs=$(swaymsg_user -r -t get_outputs 2>/dev/null || true)
  if (($(grep -c '"name": "HEADLESS-' <<<"$outputs") == 2)) && grep -q '"scale": 1.5' <<<"$outputs"; then
    configured=1
    break
  fi
  sleep 0.05
done
[[ -n "$configured" ]] || fail "sway did not make and configure two headless outputs"

probe() { as_user WAYLAND_DISPLAY="$wayland" "$E2E_TMP/probe" "$@"; }

# 1. No keyboard yet: the outputs alone, the repeat left at its defaults.
facts=$(probe) || fail "the probe failed: $facts"
echo "$facts"
want_screens=$'screen 0 0 640 400\nscreen 640 0 600 800'
screens=$(grep '^screen' <<<"$facts" | sort)
[[ "$screens" == "$want_screens" ]] || fail "screens in layout pixels: want
$want_screens
got
$screens"
grep -qx 'repeat 600 25' <<<"$facts" || fail "with no keyboard the repeat must stay at its defaults: $facts"
grep -qx 'keymap 0 -' <<<"$facts" || fail "a keymap with no keyboard: $facts"
echo "ok: two outputs in layout pixels, no keyboard"

# 2. A virtual keyboard (wtype stays while it sleeps before its one key).
as_user WAYLAND_DISPLAY="$wayland" wtype -s 100000 -k Escape >"$E2E_TMP/wtype.log" 2>&1 &
E2E_PIDS+=($!)
facts=$(probe --keyboard) || fail "no keyboard announced within 20 s (wtype: $(cat "$E2E_TMP/wtype.log")): $facts"
echo "$facts"
grep -qx 'repeat 333 42' <<<"$facts" || fail "the keyboard's repeat: want 333 ms, 42/s, got: $(grep repeat <<<"$facts")"
grep -qE '^keymap [0-9]+ compiles$' <<<"$facts" || fail "no keymap that XKB compiles: $(grep keymap <<<"$facts")"
screens=$(grep '^screen' <<<"$facts" | sort)
[[ "$screens" == "$want_screens" ]] || fail "screens changed with the keyboard: $screens"
echo "ok: the keyboard's repeat and keymap"
echo "PASS"
