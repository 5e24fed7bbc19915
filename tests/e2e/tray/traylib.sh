# Helpers for the tray tests, on top of lib.sh.

# The window id of a program's icon docked in trayer's panel, or nothing.
# $1: the program's window class (default: talvenor).
tray_icon_window() {
  local class=${1:-talvenor} panel
  panel=$(xdotool search --name '^panel$' 2>/dev/null | head -n1) || true
  [[ -n "$panel" ]] || return 0
  xwininfo -tree -id "$panel" 2>/dev/null |
    sed -n "s/^ *\\(0x[0-9a-f]*\\) \"[^\"]*\": (\"$class\" .*/\\1/p" | head -n1
}

# Waits up to $1 seconds for the icon of class $2 to dock; prints its id.
tray_wait_icon() {
  local limit=${1:-5} class=${2:-talvenor} i id
  for i in $(seq $((limit * 20))); do
    id=$(tray_icon_window "$class")
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# Centre of a window in root coordinates: "X Y".
window_centre() {
  local info x y w h
  info=$(xwininfo -id "$1")
  x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(echo "$info" | sed -n 's/.*Width: *//p')
  h=$(echo "$info" | sed -n 's/.*Height: *//p')
  echo "$((x + w / 2)) $((y + h / 2))"
}

# Visible top-level windows of a process as "WIDTHxHEIGHT name" lines.
visible_windows() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    local geo
    geo=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: //p')
    echo "$geo $(xdotool getwindowname "$id" 2>/dev/null)"
  done
}

# Starts a helper (with the arguments after the first) with a fifo as its
# standard input and its output in a file; sets PROBE_PID, PROBE_IN (write commands there) and PROBE_OUT.
probe_start() {
  local exe=$1
  shift
  PROBE_IN="$E2E_TMP/probe.in"
  PROBE_OUT="$E2E_TMP/probe.out"
  rm -f "$PROBE_IN"
  mkfifo "$PROBE_IN"
  "$exe" "$@" <"$PROBE_IN" >"$PROBE_OUT" 2>"$E2E_TMP/probe.err" &
  PROBE_PID=$!
  E2E_PIDS+=($PROBE_PID)
  exec 7>"$PROBE_IN"  # keeps the fifo open between commands
  wait_line "$PROBE_OUT" '^ready$' 10 || e2e_fail "the probe did not start: $(cat "$E2E_TMP/probe.err")"
}

probe_say() { echo "$1" >&7; }

# Waits up to $3 seconds for a line matching $2 in file $1.
wait_line() {
  local file=$1 pattern=$2 limit=${3:-5} i
  for i in $(seq $((limit * 20))); do
    grep -qE "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# How many lines of file $1 match $2.
count_lines() { grep -cE "$2" "$1" 2>/dev/null || true; }

# Waits up to $2 seconds for a visible window named exactly $1; prints its id.
wait_named_window() {
  local name=$1 limit=${2:-5} i id
  for i in $(seq $((limit * 20))); do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1) || true
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# Starts the Xfce panel (a StatusNotifierItem host; it also takes XEmbed icons)
# with the preset configuration beside this file, so it asks nothing, and waits
# until its watcher has a host registered. Needs e2e_start_bus first. Sets
# XFCE_PANEL_PID.
xfce_start_panel() {
  local cfg="$E2E_TMP/xfce-config"
  mkdir -p "$cfg/xfce4/xfconf/xfce-perchannel-xml"
  cp "$(dirname "${BASH_SOURCE[0]}")/xfce/xfce4-panel.xml" "$cfg/xfce4/xfconf/xfce-perchannel-xml/"
  # The panel reads its configuration through xfconfd, which the bus starts.
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.UpdateActivationEnvironment \
    "dict:string:string:XDG_CONFIG_HOME,$cfg,XDG_CACHE_HOME,$E2E_TMP/xfce-cache" >/dev/null
  XDG_CONFIG_HOME="$cfg" XDG_CACHE_HOME="$E2E_TMP/xfce-cache" NO_AT_BRIDGE=1 \
    xfce4-panel --disable-wm-check >"$E2E_TMP/panel.log" 2>&1 &
  XFCE_PANEL_PID=$!
  E2E_PIDS+=($XFCE_PANEL_PID)
  local i
  for i in $(seq 300); do
    if sni_watcher_property IsStatusNotifierHostRegistered 2>/dev/null | grep -q true; then return 0; fi
    kill -0 "$XFCE_PANEL_PID" 2>/dev/null || e2e_fail "xfce4-panel ended at its start: $(cat "$E2E_TMP/panel.log")"
    sleep 0.05
  done
  e2e_fail "xfce4-panel registered no StatusNotifierItem host: $(cat "$E2E_TMP/panel.log")"
}

# Stops the Xfce panel and the plugin processes it started.
xfce_stop_panel() {
  local wrapper
  for wrapper in $(pgrep -P "$XFCE_PANEL_PID" 2>/dev/null); do kill "$wrapper" 2>/dev/null || true; done
  kill "$XFCE_PANEL_PID" 2>/dev/null || true
  wait "$XFCE_PANEL_PID" 2>/dev/null || true
}

sni_watcher_property() {
  gdbus call --session --timeout 2 --dest org.kde.StatusNotifierWatcher \
    --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierWatcher "$1"
}

# Waits up to $2 seconds for the watcher to list an item whose name holds $1.
sni_wait_item() {
  local name=$1 limit=${2:-5} i
  for i in $(seq $((limit * 20))); do
    sni_watcher_property RegisteredStatusNotifierItems 2>/dev/null | grep -q -- "$name" && return 0
    sleep 0.05
  done
  return 1
}

# Reads property $2 of the StatusNotifierItem on bus name $1.
sni_item_property() {
  gdbus call --session --timeout 2 --dest "$1" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$2"
}

# Waits up to $2 seconds for the icon to be drawn in a panel whose empty
# picture is file $1: where the screen changed. Sets SNI_BOX ("W H X Y");
# returns 1 when nothing changed.
sni_wait_icon_box() {
  local empty=$1 limit=${2:-30}
  SNI_BOX=""
  icon_drawn() {
    import -window root "$E2E_TMP/docked.png"
    SNI_BOX=$(changed_box "$empty" "$E2E_TMP/docked.png")
    [[ -n "$SNI_BOX" ]]
  }
  e2e_wait_until "$limit" icon_drawn
}

# The box in which two pictures differ, as "W H X Y"; nothing when they are equal.
changed_box() {
  local box
  compare -metric AE "$1" "$2" -compose src -highlight-color white -lowlight-color black \
    "$E2E_TMP/diff.png" >/dev/null 2>&1 || true
  box=$(convert "$E2E_TMP/diff.png" -threshold 50% -trim -format '%w %h %X %Y' info: 2>/dev/null) || true
  read -r w h x y <<<"$box"
  [[ -n "${w:-}" && "$w" != 1 || "${h:-}" != 1 ]] || return 0
  echo "$w $h ${x#+} ${y#+}"
}
