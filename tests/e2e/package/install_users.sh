#!/usr/bin/env bash
# The Debian package installed for real users: apt-get installs it, two
# throwaway unprivileged users run /usr/bin/talvenor on displays of their own
# (Xvfb, trayer). No error box; each user's XTEST input lands in that user's own
# database; a second start of a user shows the first copy's main window and
# exits 0 while the first copy keeps counting; nothing under /usr changes;
# purging the package leaves the users' data. The package and the users are
# removed at the end, also on failure.
# $1: the folder that holds talvenor_*.deb.
source "$(dirname "$0")/../lib.sh"
deb_dir=$1

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: installing a package and adding users needs root"
  exit 77
fi
debs=("$deb_dir"/talvenor_*.deb)
[[ -f "${debs[0]}" ]] || e2e_fail "no talvenor_*.deb in $deb_dir"
deb=$(realpath "${debs[0]}")
for tool in apt-get useradd userdel setpriv sqlite3 xdotool; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is missing"
done

# One run of this test at a time on a machine: the package is machine-wide.
exec 8>/tmp/talvenor-package-test.lock
flock -w 900 8 || e2e_fail "another package test holds /tmp/talvenor-package-test.lock"
if dpkg-query -W -f='${Status}' talvenor 2>/dev/null | grep -q 'ok installed'; then
  e2e_fail "a talvenor package is already installed here; this test would remove it"
fi

USERS=()
declare -A BUS_OF
INSTALLED=""
PROGRAM_PIDS=()
cleanup() {
  local rc=$? pid u
  for pid in "${PROGRAM_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PROGRAM_PIDS[@]}"; do e2e_wait_exit "$pid" 5; kill -KILL "$pid" 2>/dev/null || true; done
  e2e_cleanup
  if [[ -n "$INSTALLED" ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q talvenor >/dev/null 2>&1 ||
      dpkg --purge talvenor >/dev/null 2>&1 || echo "cleanup: could not remove the package" >&2
  fi
  for u in "${USERS[@]}"; do
    # Whatever still runs as the throwaway user was started here (its bus).
    for pid in $(ps -u "$u" -o pid= 2>/dev/null); do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in $(seq 50); do ps -u "$u" -o pid= >/dev/null 2>&1 || break; sleep 0.1; done
    userdel -r "$u" >/dev/null 2>&1 || true
    id "$u" >/dev/null 2>&1 && echo "cleanup: could not remove the user $u" >&2
    rm -rf "/tmp/talvenor-run-$u"
  done
  exit "$rc"
}
e2e_init
trap cleanup EXIT
trap 'echo "FAIL: command at line $LINENO failed" >&2' ERR

# Runs a command as user $1 in that user's session on display $2.
as_user() {
  local u=$1 display=$2
  shift 2
  setpriv --reuid="$u" --regid="$u" --init-groups \
    env -i HOME="/home/$u" USER="$u" LOGNAME="$u" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    DISPLAY="$display" XDG_RUNTIME_DIR="/tmp/talvenor-run-$u" "$@"
}

# Starts /usr/bin/talvenor as user $1 on display $2, its output in $3; sets
# STARTED to the program's own process id.
# Further NAME=value words for the environment may follow.
start_as_user() {
  local u=$1 display=$2 log=$3
  shift 3
  setpriv --reuid="$u" --regid="$u" --init-groups \
    env -i HOME="/home/$u" USER="$u" LOGNAME="$u" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    DISPLAY="$display" XDG_RUNTIME_DIR="/tmp/talvenor-run-$u" \
    DBUS_SESSION_BUS_ADDRESS="${BUS_OF[$u]}" "$@" /usr/bin/talvenor >"$log" 2>&1 &
  STARTED=$!
}

for tag in a b; do
  u="tvpkg${tag}$$"
  id "$u" >/dev/null 2>&1 && e2e_fail "user $u exists already"
  useradd -m -s /bin/sh "$u" || e2e_fail "cannot add the user $u"
  USERS+=("$u")
  install -d -m 700 -o "$u" -g "$u" "/tmp/talvenor-run-$u"
  # The user's own session bus (without one, Qt would autolaunch one that
  # outlives the program).
  bus=$(setpriv --reuid="$u" --regid="$u" --init-groups \
    env -i HOME="/home/$u" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="/tmp/talvenor-run-$u" dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile \
    --address="unix:path=/tmp/talvenor-run-$u/bus")
  BUS_OF[$u]=$(sed -n 1p <<<"$bus")
done

echo "installing $deb"
INSTALLED=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$E2E_TMP/apt.log" 2>&1 ||
  e2e_fail "apt-get install failed: $(tail -n 20 "$E2E_TMP/apt.log")"
[[ -x /usr/bin/talvenor ]] || e2e_fail "no /usr/bin/talvenor"

# Checksums of everything the package put under /usr, and the folder listing.
usr_state() {
  dpkg-query -L talvenor | while read -r f; do
    if [[ -f "$f" && ! -L "$f" ]]; then sha256sum "$f"; fi
  done
  find /usr/lib/talvenor | sort
}
usr_state >"$E2E_TMP/usr.before"

# "keys clicks" over all of a user's rows.
totals() {
  as_user "$1" "$2" sqlite3 -cmd ".timeout 3000" "/home/$1/.local/share/talvenor/Data/eye.mdb" \
    "select coalesce(sum(Ckey),0)||' '||coalesce(sum(CMouse),0) from Stat" 2>/dev/null
}
wait_totals() {
  local u=$1 display=$2 want=$3 what=$4 got="" i
  for i in $(seq 300); do
    got=$(totals "$u" "$display" || true)
    [[ "$got" == "$want" ]] && break
    sleep 0.1
  done
  [[ "$got" == "$want" ]] || e2e_fail "$what: $u stored '$got', expected '$want'"
  echo "ok: $what ($u: $want)"
}
# Visible windows of a process wider than a tray icon: its main window, the
# start balloon, an error box.
big_windows() {
  local display=$1 pid=$2 w
  for w in $(DISPLAY=$display xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    DISPLAY=$display xdotool getwindowgeometry "$w" | grep -Eq 'Geometry: ([0-9]{3,})x' && echo "$w"
  done
  return 0
}

# Visible windows of a process that the window manager would manage (no popup
# like the balloon), other than the main window: error boxes; as "name size".
error_boxes() {
  local display=$1 pid=$2 w size
  for w in $(big_windows "$display" "$pid"); do
    DISPLAY=$display xwininfo -id "$w" -all 2>/dev/null | grep -q 'Override Redirect State: no' || continue
    size=$(DISPLAY=$display xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')
    [[ "$size" == 630x451 ]] && continue
    echo "'$(DISPLAY=$display xdotool getwindowname "$w")' $size"
  done
}

declare -A DISPLAY_OF PID_OF
for u in "${USERS[@]}"; do
  e2e_start_display 1024x768x24
  e2e_start_tray
  DISPLAY_OF[$u]=$DISPLAY
  start_as_user "$u" "$DISPLAY" "$E2E_TMP/$u.log"
  PID_OF[$u]=$STARTED
  PROGRAM_PIDS+=($STARTED)
done

for u in "${USERS[@]}"; do
  d=${DISPLAY_OF[$u]}
  db="/home/$u/.local/share/talvenor/Data/eye.mdb"
  # The first five-second save makes the day's row: the program is up.
  for i in $(seq 300); do
    [[ "$(totals "$u" "$d")" == "0 0" ]] && break
    kill -0 "${PID_OF[$u]}" 2>/dev/null || e2e_fail "$u: the program ended: $(cat "$E2E_TMP/$u.log")"
    sleep 0.1
  done
  [[ "$(totals "$u" "$d")" == "0 0" ]] || e2e_fail "$u: no first save in $db: $(cat "$E2E_TMP/$u.log")"
  [[ $(stat -c %U "$db") == "$u" ]] || e2e_fail "$db is not $u's"
  boxes=$(error_boxes "$d" "${PID_OF[$u]}")
  [[ -z "$boxes" ]] || e2e_fail "$u: an error box shows at start: $boxes $(cat "$E2E_TMP/$u.log")"
done

# Different input per user, on each user's own display.
a=${USERS[0]} b=${USERS[1]}
DISPLAY=${DISPLAY_OF[$a]} xdotool key x y z
DISPLAY=${DISPLAY_OF[$a]} xdotool click 1 click 3
DISPLAY=${DISPLAY_OF[$b]} xdotool key q
DISPLAY=${DISPLAY_OF[$b]} xdotool click 1 click 1 click 1
wait_totals "$a" "${DISPLAY_OF[$a]}" "3 2" "input of the first user"
wait_totals "$b" "${DISPLAY_OF[$b]}" "1 3" "input of the second user"

# A second start of the first user: the first copy's window comes back, the
# second start ends with 0.
d=${DISPLAY_OF[$a]}
start_as_user "$a" "$d" "$E2E_TMP/second.log"
second=$STARTED
e2e_wait_exit "$second" 30
[[ "$E2E_RC" == 0 ]] || e2e_fail "second start: exit status '$E2E_RC': $(cat "$E2E_TMP/second.log")"
main_window() {
  local w
  for w in $(big_windows "$1" "$2"); do
    DISPLAY=$1 xdotool getwindowgeometry "$w" | grep -q 'Geometry: 630x451' && echo "$w"
  done
  return 0
}
win=""
for i in $(seq 100); do
  win=$(main_window "$d" "${PID_OF[$a]}")
  [[ -n "$win" ]] && break
  sleep 0.1
done
[[ -n "$win" ]] || e2e_fail "the second start did not bring the first copy's 630x451 window back"
name=$(DISPLAY=$d xdotool getwindowname "$win")
size=$(DISPLAY=$d xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
[[ "$name" == Talvenor ]] || e2e_fail "the main window is named '$name', expected 'Talvenor'"
[[ $(DISPLAY=$d xdotool search --onlyvisible --name '^Talvenor$' | wc -l) -eq 1 ]] ||
  e2e_fail "more than one main window shows"
# Kept where E2E_SHOTS names a folder, to look at.
import -display "$d" -window root "${E2E_SHOTS:-$E2E_TMP}/second-start.png" 2>/dev/null || true
echo "ok: second start showed the first copy's window ($name $size) and exited 0"
DISPLAY=$d xdotool key Escape
wait_totals "$a" "$d" "4 2" "the first copy counts on"

for u in "${USERS[@]}"; do
  kill -TERM "${PID_OF[$u]}"
  e2e_wait_exit "${PID_OF[$u]}" 10
  [[ "$E2E_RC" == 0 ]] || e2e_fail "$u: exit status '$E2E_RC': $(cat "$E2E_TMP/$u.log")"
done
PROGRAM_PIDS=()
wait_totals "$a" "${DISPLAY_OF[$a]}" "4 2" "first user's totals after the end"
wait_totals "$b" "${DISPLAY_OF[$b]}" "1 3" "second user's totals after the end"

# A per-user folder that cannot be made (a file stands where it goes): the
# program runs, shows one error box, and touches nothing of the user's.
d=${DISPLAY_OF[$b]}
as_user "$b" "$d" sh -c 'printf x > "$HOME/blocked"'
before=$(sha256sum "/home/$b/.local/share/talvenor/Data/eye.mdb")
start_as_user "$b" "$d" "$E2E_TMP/blocked.log" XDG_DATA_HOME="/home/$b/blocked"
blocked=$STARTED
PROGRAM_PIDS+=($blocked)
boxes=""
for i in $(seq 100); do
  boxes=$(error_boxes "$d" "$blocked")
  [[ -n "$boxes" ]] && break
  sleep 0.1
done
[[ -n "$boxes" ]] || e2e_fail "no error box without a usable data folder: $(cat "$E2E_TMP/blocked.log")"
[[ $(wc -l <<<"$boxes") -eq 1 ]] || e2e_fail "more than one error box: $boxes"
kill -0 "$blocked" || e2e_fail "the program ended without a usable data folder"
echo "ok: without a usable data folder: error box $boxes, the program runs on"
kill -TERM "$blocked"
e2e_wait_exit "$blocked" 10
PROGRAM_PIDS=()
[[ $(sha256sum "/home/$b/.local/share/talvenor/Data/eye.mdb") == "$before" ]] ||
  e2e_fail "the user's database changed"
[[ $(cat "/home/$b/blocked") == x ]] || e2e_fail "the file in the way was changed"

usr_state >"$E2E_TMP/usr.after"
diff "$E2E_TMP/usr.before" "$E2E_TMP/usr.after" || e2e_fail "files under /usr changed"
dpkg --verify talvenor || e2e_fail "dpkg --verify reports changed files"
echo "ok: nothing under /usr changed"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -q talvenor >"$E2E_TMP/purge.log" 2>&1 ||
  e2e_fail "purge failed: $(tail "$E2E_TMP/purge.log")"
INSTALLED=""
[[ ! -e /usr/lib/talvenor && ! -e /usr/bin/talvenor ]] || e2e_fail "purge left program files"
for u in "${USERS[@]}"; do
  db="/home/$u/.local/share/talvenor/Data/eye.mdb"
  [[ -f "$db" ]] || e2e_fail "purge removed $db"
done
wait_totals "$a" "${DISPLAY_OF[$a]}" "4 2" "first user's data after the purge"
echo PASS
