# Shared helpers for the end-to-end tests: a virtual X display, the trayer tray
# host, a PulseAudio server with a null sink, a private session bus, and a copy of
# the built program in a temporary folder (so each test has its own Data/eye.mdb).
#
# Use: source lib.sh; e2e_init; e2e_start_display; e2e_start_tray; ...
# Everything started is stopped by the EXIT trap.

set -euo pipefail

E2E_PIDS=()
E2E_TMP=""
# Leaks of the desktop libraries at exit are not the program's; ASan and UBSan
# still stop it on a real fault.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

e2e_init() {
  E2E_TMP=$(mktemp -d /tmp/talvenor-e2e.XXXXXX)
  trap e2e_cleanup EXIT
  export XDG_RUNTIME_DIR="$E2E_TMP/run"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  [[ -n "${E2E_KEEP:-}" ]] || rm -rf "$E2E_TMP"
}

e2e_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts Xvfb on a free display number and exports DISPLAY. -noreset: by default
# the server resets when its last client leaves, and hangs up on whoever connects
# during the reset (a test that starts a client right after another one ended
# would then fail at random).
e2e_start_display() {
  local size=${1:-1024x768x24} out number="" i
  # A file of its own, made empty before Xvfb starts: a second display of the same
  # test must never read the number of the first (the background job truncates a
  # shared file only some time after this shell goes on).
  out=$(mktemp "$E2E_TMP/display.XXXXXX")
  Xvfb -displayfd 9 -screen 0 "$size" -nolisten tcp -noreset 9>"$out" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  # Xvfb writes the number and a newline once it takes connections.
  for i in $(seq 600); do
    number=$(sed -n '1{/^[0-9][0-9]*$/p}' "$out")
    [[ -n "$number" && $(wc -l <"$out") -ge 1 ]] && break
    sleep 0.05
  done
  [[ -n "$number" ]] || e2e_fail "Xvfb did not start"
  export DISPLAY=":$number"
}

# Starts the trayer tray host and waits until it owns the system tray selection.
e2e_start_tray() {
  trayer --edge bottom --align right --widthtype request --height 24 --transparent false \
    >"$E2E_TMP/trayer.log" 2>&1 &
  local pid=$!
  E2E_PIDS+=($pid)
  local i
  for i in $(seq 100); do
    if xdotool search --classname trayer >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || e2e_fail "trayer ended at its start: $(cat "$E2E_TMP/trayer.log")"
    sleep 0.05
  done
  e2e_fail "trayer did not start: $(cat "$E2E_TMP/trayer.log")"
}

# Starts a private session bus and exports DBUS_SESSION_BUS_ADDRESS.
e2e_start_bus() {
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
  export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
  E2E_PIDS+=("$(echo "$out" | sed -n 2p)")
}

# Starts a PulseAudio server of our own with a null sink named talvenor_null as
# the default sink.
e2e_start_pulse() {
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  mkdir -p "$PULSE_RUNTIME_PATH"
  export HOME="$E2E_TMP/home"
  mkdir -p "$HOME"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit \
    -L "module-native-protocol-unix" -L "module-null-sink sink_name=talvenor_null" \
    -L "module-always-sink" >"$E2E_TMP/pulse.log" 2>&1 &
  E2E_PIDS+=($!)
  E2E_PULSE_PID=$!
  local i
  for i in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl info >/dev/null 2>&1 || e2e_fail "pulseaudio did not start"
  pactl set-default-sink talvenor_null
}

# Copies the built program folder (bin/) into the test folder; prints its path.
# $1: the build's bin folder.
e2e_stage_program() {
  local bin=$1
  local dest="$E2E_TMP/app"
  mkdir -p "$dest"
  cp -a "$bin/." "$dest/"
  echo "$dest"
}

# Starts the program from a staged folder; sets E2E_APP_PID.
e2e_start_program() {
  local dir=$1
  shift
  "$dir/talvenor" "$@" >"$E2E_TMP/talvenor.log" 2>&1 &
  E2E_APP_PID=$!
  E2E_PIDS+=($E2E_APP_PID)
}

# Runs the command after $1 until it succeeds, for up to $1 seconds; the limit
# only catches a hang. Returns 1 when it never succeeded.
e2e_wait_until() {
  local limit=$1 end
  shift
  end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

# The visible main window of program $1 (its id, or nothing): the one named
# "Talvenor" at the main window's size, not the balloon popup of the same name.
e2e_main_window() {
  xdotool search --onlyvisible --pid "$1" --name '^Talvenor$' 2>/dev/null |
    while read -r id; do
      [[ $(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p') == 630x451 ]] && echo "$id"
    done | head -n1 || true
}

# Screenshot of window $1 ("root" for the screen) into file $2, cut to the
# geometry $3 ("WxH+X+Y") when given. import waits for the window's exposure:
# a window that goes away meanwhile must not hold the test for ever.
e2e_shot() {
  timeout 30 import -window "$1" "$2" 2>/dev/null || return 1
  [[ -z "${3:-}" ]] || mogrify -crop "$3" +repage "$2"
}

# True when pictures $1 and $2 have the same pixels.
e2e_same_picture() { compare -metric AE "$1" "$2" null: >/dev/null 2>&1; }

# Waits up to $1 seconds until window $2 (cut to $4) stops changing: alike in
# six pictures over more than a second (longer than a tick of the countdown).
# Leaves the last in file $3.
e2e_wait_settled() {
  local limit=$1 win=$2 file=$3 crop=${4:-} end alike=0 next=${3%.*}.next.png
  end=$((SECONDS + limit))
  e2e_shot "$win" "$file" "$crop" || true
  while ((alike < 5)); do
    ((SECONDS < end)) || return 1
    sleep 0.25
    e2e_shot "$win" "$next" "$crop" || continue
    if e2e_same_picture "$file" "$next"; then alike=$((alike + 1)); else alike=0; fi
    mv "$next" "$file"
  done
}

# Waits up to $1 seconds until window $2 (cut to $5) differs from picture $3,
# then until it settles; leaves it in file $4.
e2e_wait_changed() {
  local limit=$1 win=$2 ref=$3 file=$4 crop=${5:-} end
  end=$((SECONDS + limit))
  until e2e_shot "$win" "$file" "$crop" && ! e2e_same_picture "$ref" "$file"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
  e2e_wait_settled $((end - SECONDS + 1)) "$win" "$file" "$crop"
}

# Waits up to $2 seconds (default 5) for a window whose name matches $1.
e2e_wait_window() {
  local name=$1 limit=${2:-5} i
  for i in $(seq $((limit * 20))); do
    if xdotool search --onlyvisible --name "$name" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  return 1
}

# Waits for a child process to end within $2 seconds (default 5); sets E2E_RC to
# its exit status, or to "timeout". Call it directly, not in $(...).
e2e_wait_exit() {
  local pid=$1 limit=${2:-5} i state
  E2E_RC=timeout
  for i in $(seq $((limit * 50))); do
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || echo gone)
    if [[ "$state" == Z || "$state" == gone ]]; then
      E2E_RC=0
      wait "$pid" || E2E_RC=$?
      return 0
    fi
    sleep 0.02
  done
}
