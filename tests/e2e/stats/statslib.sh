# Helpers for the statistics tests, on top of lib.sh.

# Totals of all Stat rows as "keys clicks travel active rest" (a staged program
# starts with an empty Stat table, so all rows are this run's).
stat_totals() {
  sqlite3 -cmd ".timeout 3000" "$1" \
    "select coalesce(sum(Ckey),0)||' '||coalesce(sum(CMouse),0)||' '||
            printf('%.3f', coalesce(sum(MoveMouse),0))||' '||coalesce(sum(ActiveTime),0)||' '||
            coalesce(sum(RestTime),0) from Stat"
}

# The write-ahead log's change time: it moves with every save the program makes.
wal_stamp() { stat -c %y "$1-wal" 2>/dev/null || echo none; }

# Waits up to $2 seconds for the next save into database $1 (the log changes).
wait_save() {
  local db=$1 limit=${2:-12} before i
  before=$(wal_stamp "$db")
  for i in $(seq $((limit * 50))); do
    [[ "$(wal_stamp "$db")" != "$before" ]] && return 0
    sleep 0.02
  done
  return 1
}

# Waits up to $2 seconds for the program's first save (the day's row appears).
wait_first_save() {
  local db=$1 limit=${2:-15} i
  for i in $(seq $((limit * 10))); do
    [[ "$(sqlite3 -cmd ".timeout 3000" "$db" "select count(*) from Stat" 2>/dev/null)" -gt 0 ]] && return 0
    sleep 0.1
  done
  return 1
}

# Brings the main window of program $1 back by a double click on its tray icon
# $2, then shows the statistics page: sets win, wx and wy (the window and its
# place) and page (the page area in the window) and leaves the page's picture
# in $E2E_TMP/stats-page.png.
open_stats_page() {
  local pid=$1 icon=$2 ix iy
  read -r ix iy < <(window_centre "$icon")
  xdotool mousemove --sync "$ix" "$iy"
  xdotool click --repeat 2 --delay 80 1
  win=""
  find_main() {
    win=$(e2e_main_window "$pid")
    [[ -n "$win" ]]
  }
  e2e_wait_until 30 find_main || true
  [[ -n "$win" ]] || e2e_fail "the main window did not come back"
  read -r wx wy < <(xwininfo -id "$win" | sed -n 's/.*Absolute upper-left [XY]: *//p' | xargs)
  # The page area below the toolbar: it holds the grid once the page is there.
  # (The settings page before it never settles: its countdown ticks.)
  page=622x370+4+71
  e2e_shot "$win" "$E2E_TMP/settings-page.png" "$page"
  xdotool mousemove $((wx + 8 + 66 + 8 + 33)) $((wy + 4 + 27)) click 1 # "统计"
  xdotool mousemove $((wx + 600)) $((wy + 30))
  e2e_wait_changed 30 "$win" "$E2E_TMP/settings-page.png" "$E2E_TMP/stats-page.png" "$page" ||
    e2e_fail "the statistics page did not show"
}

# Clicks the statistics page's button at ($1, $2) in its panel (the panel sits
# at (4, 71) in the window; $3 $4: the button's size), then moves the pointer away.
click_in_stats_page() {
  xdotool mousemove $((wx + 4 + $1 + $3 / 2)) $((wy + 71 + $2 + $4 / 2)) click 1
  xdotool mousemove $((wx + 600)) $((wy + 30))
}
