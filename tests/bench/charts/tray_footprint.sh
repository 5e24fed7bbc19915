#!/usr/bin/env bash
# The program's memory at idle in the tray, for several builds in one run:
#   tray_footprint.sh [-r ROUNDS] [-i IDLE_SECONDS] NAME=BIN_FOLDER...
# (BIN_FOLDER: a build's bin/ folder, built without sanitizers.) Each round
# starts each build in turn, alone, under one Xvfb with the trayer host: the
# program docks its icon, makes its first save, and sits idle; then its RSS and
# PSS are read from /proc/PID/smaps_rollup and it is ended. The chart is never
# opened. Prints every reading and each build's median, in KiB.
source "$(dirname "$0")/../../e2e/lib.sh"
source "$(dirname "$0")/../../e2e/tray/traylib.sh"
source "$(dirname "$0")/../../e2e/stats/statslib.sh"
rounds=5
idle=10
while getopts "r:i:" o; do
  case $o in
    r) rounds=$OPTARG ;;
    i) idle=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
(($# >= 1)) || { echo "use: $0 [-r ROUNDS] [-i IDLE_SECONDS] NAME=BIN_FOLDER..." >&2; exit 2; }
e2e_init
e2e_start_display 1024x768x24
e2e_start_bus
e2e_start_tray
declare -A rss pss
for ((round = 1; round <= rounds; round++)); do
  for spec in "$@"; do
    name=${spec%%=*}
    bin=${spec#*=}
    app="$E2E_TMP/app-$name"
    rm -rf "$app"
    mkdir -p "$app"
    cp -a "$bin/." "$app/"
    "$app/talvenor" >"$E2E_TMP/$name.log" 2>&1 &
    pid=$!
    tray_wait_icon 30 >/dev/null || e2e_fail "$name: the icon did not dock"
    wait_first_save "$app/Data/eye.mdb" 30 || e2e_fail "$name: no save"
    sleep "$idle"
    read -r r p < <(awk '/^Rss:/ {r=$2} /^Pss:/ {p=$2} END {print r, p}' "/proc/$pid/smaps_rollup")
    grep -q 'libQt6Charts' "/proc/$pid/maps" && charts=yes || charts=no
    echo "round $round $name rss_kib=$r pss_kib=$p qt_charts_mapped=$charts"
    rss[$name]+="$r "
    pss[$name]+="$p "
    kill -TERM "$pid"
    e2e_wait_exit "$pid" 30
    e2e_wait_until 10 sh -c "[ -z \"\$(xdotool search --classname talvenor 2>/dev/null)\" ]" || true
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
first=${1%%=*}
base_rss=$(echo "${rss[$first]}" | median)
base_pss=$(echo "${pss[$first]}" | median)
printf '%-10s %12s %12s %14s %14s\n' build rss_kib pss_kib rss_vs_first pss_vs_first
for spec in "$@"; do
  name=${spec%%=*}
  r=$(echo "${rss[$name]}" | median)
  p=$(echo "${pss[$name]}" | median)
  printf '%-10s %12s %12s %+14d %+14d\n' "$name" "$r" "$p" $((r - base_rss)) $((p - base_pss))
done
