#!/usr/bin/env bash
# What the package holds: its name and dependencies, the program folder with
# everything that sits beside the executable, the command on the PATH, the
# launcher entry, icons and AppStream metainfo, the licence; the executable and
# both hook libraries are hardened (hardening-check); the maintainer scripts
# are ours, and none runs ldconfig; lintian reports no error and no warning
# beyond those overridden with a reason; appstreamcli and desktop-file-validate pass.
# $1: the folder that holds talvenor_*.deb; $2: the CMake project's version.
set -euo pipefail
deb_dir=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d /tmp/talvenor-lint.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

arch=$(dpkg --print-architecture)
deb="$deb_dir/talvenor_${version}_${arch}.deb"
[[ -f "$deb" ]] || fail "no $deb (found: $(ls "$deb_dir"))"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == talvenor && $(field Version) == "$version" ]] || fail "wrong name or version"
depends=$(field Depends)
echo "Depends: $depends"
# From the linked libraries, and what runs beside the program.
for dep in libc6 libqt6widgets6 libqt6charts6 libsqlite3-0 libcanberra0 libx11-6 libcanberra-pulse \
  fonts-wqy-microhei; do
  tr ',' '\n' <<<"$depends" | sed -e 's/(.*//' -e 's/ //g' | grep -qx "$dep" ||
    fail "Depends lacks $dep"
done

dpkg-deb -x "$deb" "$tmp/root"
r="$tmp/root"
for f in usr/lib/talvenor/talvenor usr/lib/talvenor/libkeyboardhook.so \
  usr/lib/talvenor/libmousehook.so usr/lib/talvenor/talvenor-charts.so \
  usr/lib/talvenor/res/enter.wav "usr/lib/talvenor/Eyes 2.ico" \
  usr/lib/talvenor/help/index.html usr/lib/talvenor/Data/eye.mdb \
  usr/share/applications/talvenor.desktop usr/share/icons/hicolor/48x48/apps/talvenor.png \
  usr/share/metainfo/org.talvenor.Talvenor.metainfo.xml usr/share/doc/talvenor/copyright; do
  [[ -f "$r/$f" ]] || fail "the package lacks /$f"
done
[[ $(readlink "$r/usr/bin/talvenor") == ../lib/talvenor/talvenor ]] ||
  fail "/usr/bin/talvenor is not a link to the program: $(ls -l "$r/usr/bin")"
grep -qx 'Exec=/usr/lib/talvenor/talvenor.*' "$r/usr/share/applications/talvenor.desktop" ||
  fail "the launcher does not start the installed program"
# The delivered database: the settings row, no statistics, no journal beside it.
[[ $(sqlite3 "file:$r/usr/lib/talvenor/Data/eye.mdb?immutable=1" \
  "select (select count(*) from Setting)||' '||(select count(*) from Stat)") == "1 0" ]] ||
  fail "the delivered database is not the pristine one"
[[ $(ls "$r/usr/lib/talvenor/Data") == eye.mdb ]] || fail "stray files in Data: $(ls "$r/usr/lib/talvenor/Data")"

# Free software: the machine-readable copyright file and the metainfo agree.
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$r/usr/share/doc/talvenor/copyright" || fail "the copyright file is not machine-readable"
grep -qx 'License: GPL-3.0-or-later' "$r/usr/share/doc/talvenor/copyright" ||
  fail "the copyright file does not name GPL-3.0-or-later"
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
  "$r/usr/share/metainfo/org.talvenor.Talvenor.metainfo.xml" || fail "the metainfo's licence"
[[ -z $(field Homepage) ]] || fail "a homepage that does not exist: $(field Homepage)"

# Built with the hardening flags: stack protector, fortified functions, full
# RELRO with immediate binding, PIE (for the executable), control-flow protection.
hardening-check "$r/usr/lib/talvenor/talvenor" "$r/usr/lib/talvenor/libkeyboardhook.so" \
  "$r/usr/lib/talvenor/libmousehook.so" || fail "hardening-check"

# The maintainer scripts are the ones in packaging/, unchanged, and nothing
# calls ldconfig: the hook libraries are loaded from the program's folder.
dpkg-deb -e "$deb" "$tmp/control"
packaging=$(cd "$(dirname "$0")/../../../packaging" && pwd)
for script in preinst postinst prerm postrm; do
  if [[ -e "$tmp/control/$script" ]]; then
    cmp -s "$tmp/control/$script" "$packaging/$script" ||
      fail "the package's $script is not packaging/$script: $(cat "$tmp/control/$script")"
  fi
done
if grep -l ldconfig "$tmp/control"/*; then fail "a control file calls ldconfig"; fi

desktop-file-validate "$r/usr/share/applications/talvenor.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$r/usr/share/metainfo/org.talvenor.Talvenor.metainfo.xml" ||
  fail "appstreamcli validate"
# lintian runs as an ordinary user where it can (it warns about root).
lintian --fail-on error,warning --tag-display-limit 0 "$deb" | tee "$tmp/lintian.txt" ||
  fail "lintian reports errors or warnings"
echo PASS
