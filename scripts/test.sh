#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite under a virtual display,
# a private D-Bus session with an unlocked keyring and a silent sound server, then the non-QML
# tests again built with AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVELL_BUILD_DIR:-$root/build}
asan=${ORVELL_ASAN_BUILD_DIR:-$root/build-asan}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/configure.sh" "$build"
# Line tables are all a sanitizer report needs; full debug information only slows the build.
bash "$root/scripts/configure.sh" "$asan" -DORVELL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1

# The protocol's own browser client for the interop test, into the build folder; reinstalled only
# when the lock file changed.
npm_dir=$build/interop-npm
if ! cmp -s "$root/tests/interop/package-lock.json" "$npm_dir/package-lock.json" ||
   [ ! -d "$npm_dir/node_modules/livekit-client" ]; then
  mkdir -p "$npm_dir"
  cp "$root/tests/interop/package.json" "$root/tests/interop/package-lock.json" "$npm_dir/"
  # A failed install leaves no lock file behind, so the next run installs again.
  (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    { rm -f "$npm_dir/package-lock.json"; exit 1; }
fi
export ORVELL_INTEROP_MODULES=$npm_dir/node_modules

dbus-run-session -- bash "$root/scripts/test-services.sh" "$build" "$asan"
