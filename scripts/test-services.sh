#!/usr/bin/env bash
# Runs inside dbus-run-session: starts the keyring and the sound server the tests expect, runs
# both test builds and stops the services again. Usage: test-services.sh <build> <asan-build>
set -euo pipefail
build=$1
asan=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
# Keep the tests' preferences and caches out of the real home folder.
export HOME=$runtime/home
mkdir -p "$HOME"

cleanup() {
  pulseaudio --kill >/dev/null 2>&1 || true
  rm -rf "$runtime"
}
trap cleanup EXIT

# An unlocked "login" collection, as on a desktop session.
echo -n orvell-tests | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || \
  echo "note: gnome-keyring could not start; credential-store tests will skip" >&2

# A null sink to play into and a sine source as the microphone.
if pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
     --load="module-null-sink sink_name=nullsink" \
     --load=module-native-protocol-unix >/dev/null 2>&1; then
  pactl load-module module-sine-source source_name=sine >/dev/null 2>&1 || true
  pactl set-default-sink nullsink >/dev/null 2>&1 || true
  pactl set-default-source sine >/dev/null 2>&1 || true
else
  echo "note: pulseaudio could not start; audio tests will skip" >&2
fi

status=0
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir "$build" --output-on-failure --parallel 2 --timeout 300 || status=$?
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
  ctest --test-dir "$asan" --output-on-failure --parallel 2 --timeout 300 || status=$?
exit $status
