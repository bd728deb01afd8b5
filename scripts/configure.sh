#!/usr/bin/env bash
# Configures and builds one build folder. Usage: configure.sh <build-dir> [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1
shift
jobs=$(nproc 2>/dev/null || echo 2)
# Let clones in other folders (CI) reuse the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVELL_WERROR=ON "$@" >/dev/null
else
  cmake "$build" "$@" >/dev/null
fi
cmake --build "$build" --parallel "$jobs"
