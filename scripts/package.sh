#!/usr/bin/env bash
# Builds the Debian package talvenor_<version>_<arch>.deb: a Release build
# without sanitizers or tests, packed by CPack (dependencies computed by
# dpkg-shlibdeps). The package is copied into the folder given as $1 (default:
# the top of this checkout); the last line printed is its path.
#   TALVENOR_PACKAGE_BUILD  build folder (default: build-package in the checkout)
#   TALVENOR_NO_SETUP=1     do not install missing Debian packages first
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root}")
build=$(realpath -m "${TALVENOR_PACKAGE_BUILD:-$root/build-package}")
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
[[ -n "${TALVENOR_NO_SETUP:-}" ]] || "$root/scripts/setup.sh"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVENOR_SANITIZE=OFF \
  -DTALVENOR_TESTS=OFF -DTALVENOR_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" >/dev/null
cmake --build "$build"
rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack") >"$build/cpack.log" 2>&1 || {
  cat "$build/cpack.log" >&2
  echo "package: cpack failed" >&2
  exit 1
}
debs=("$build"/cpack/talvenor_*.deb)
[[ -f "${debs[0]}" ]] || { echo "package: cpack made no talvenor_*.deb" >&2; exit 1; }
mkdir -p "$out"
cp "${debs[0]}" "$out/"
echo "$out/$(basename "${debs[0]}")"
