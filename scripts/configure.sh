#!/usr/bin/env bash
# Configures and builds one build folder. Usage: configure.sh <build-dir> [cmake options...]
# The build is optimised (what the demo is judged by, and what the tests then run against);
# options given here override that, as the sanitizer build does.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1
shift
jobs=$(nproc 2>/dev/null || echo 2)
# Let clones in other folders (CI) reuse the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# Files built with the precompiled header are cached too.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELL_WERROR=ON "$@" >/dev/null
else
  # A folder configured by an older script may still be a debug build.
  cmake "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
cmake --build "$build" --parallel "$jobs"
