#!/usr/bin/env bash
# Builds the Debian package of the client and the local service: an optimised Release build in
# its own folder (build-deb/, or the folder given), then CPack. Prints the package's path.
# Usage: package-deb.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-deb}
jobs=$(nproc 2>/dev/null || echo 2)

bash "$root/scripts/install-deps.sh"

# The same compiler cache as the other builds (see configure.sh).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# Only what the package holds is built: with the install step no longer depending on "all",
# the tests are configured but never compiled here.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" --parallel "$jobs" --target orvell orvell-devserver orvell_icons
(cd "$build" && cpack -G DEB >/dev/null)

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb="$build/orvell_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  echo "CPack did not make $deb" >&2
  exit 1
fi
echo "$deb"
