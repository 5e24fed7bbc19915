#!/bin/sh
# Rates the service's unit with systemd's own security check, offline (no
# running systemd needed), and fails above the given exposure.
#   unit_exposure.sh SYSTEMD_ANALYZE UNIT_FILE MAX
set -u
analyze=$1 unit=$2 max=$3
out=$("$analyze" security --offline=true "$unit" 2>&1)
line=$(printf '%s\n' "$out" | grep 'Overall exposure level')
if [ -z "$line" ]; then
  printf '%s\n' "$out"
  echo "unit_exposure: systemd-analyze gave no overall exposure for $unit" >&2
  exit 1
fi
echo "$line"
level=$(printf '%s\n' "$line" | sed -n 's/.*: \([0-9][0-9.]*\) .*/\1/p')
if awk -v l="$level" -v m="$max" 'BEGIN { exit !(l > m) }'; then
  printf '%s\n' "$out" | grep '✗'
  echo "unit_exposure: exposure $level is above $max" >&2
  exit 1
fi
