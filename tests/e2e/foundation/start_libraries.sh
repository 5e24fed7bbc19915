#!/usr/bin/env bash
# What the executable loads before its tray icon can show: none of the
# libraries that only a later moment needs (the one-copy channel is a plain
# socket, the chime opens libcanberra and GNOME's setting opens GIO on first
# use). Each of them adds to every start; this keeps them from coming back
# through a stray link.
# $1: the folder that holds talvenor.
set -euo pipefail
exe=$1/talvenor
[[ -x "$exe" ]] || { echo "FAIL: no $exe" >&2; exit 1; }
loaded=$(ldd "$exe")
bad=0
for lib in libQt6Network libcanberra libgio-2.0 libkrb5 libvorbis; do
  if grep -q "$lib" <<<"$loaded"; then
    echo "FAIL: $exe loads $lib at start:" >&2
    grep "$lib" <<<"$loaded" >&2
    bad=1
  fi
done
# What is opened later must still be there to open.
cache=$(ldconfig -p)
for lib in libcanberra.so.0 libgio-2.0.so.0; do
  grep -qF "$lib " <<<"$cache" || { echo "FAIL: $lib is not installed" >&2; bad=1; }
done
exit $bad
