#!/usr/bin/env bash
# Checks the Debian package on a clean Debian 12: makes a minimal bookworm root with debootstrap,
# installs the package there with apt (its dependencies only, no recommended packages), runs the
# local service, loads every QML module the views import, and starts the client under Xvfb,
# failing on a missing library, plugin or QML module. Needs root (chroot and mounts).
# Usage: packaging/check-deb12.sh <orvell_*.deb> [root folder, default /var/tmp/orvell-deb12]
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deb=$(realpath "$1")
root=${2:-/var/tmp/orvell-deb12}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
export DEBIAN_FRONTEND=noninteractive

if [ ! -x "$root/usr/bin/apt-get" ]; then
  command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || true; done
}
trap cleanup EXIT
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

# The package and the harness (Xvfb, the qml tool for the module check, X tools for the window).
cp "$deb" "$root/tmp/orvell.deb"
in_root apt-get update -qq
in_root apt-get install -y -q --no-install-recommends /tmp/orvell.deb
in_root apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils qml-qt6 gstreamer1.0-tools

echo "== orvell-devserver --help"
in_root orvell-devserver --help

failures=0
# What a missing package looks like (not the absent sound card or session bus of a bare chroot).
check_log() { # <log> <what>
  if grep -Ei "is not installed|cannot load library|could not (load|find) the qt platform plugin|error while loading shared libraries|type .* unavailable|no qtmultimedia backends|gstreamer (did not start|lacks)|no element" "$1"; then
    echo "FAIL: $2 reported the lines above" >&2
    failures=$((failures + 1))
  fi
}

echo "== GStreamer elements of the media engine"
for element in webrtcbin nicesrc nicesink dtlsenc dtlsdec srtpenc srtpdec rtpbin opusenc opusdec \
  vp8enc vp8dec vp9dec rtpopuspay rtpopusdepay rtpvp8pay rtpvp8depay rtpvp9depay rtph264depay \
  h264parse pulsesrc pulsesink autoaudiosink v4l2src ximagesrc appsrc appsink videoconvert \
  videoscale videorate audioconvert audioresample capsfilter tee queue fakesink; do
  # Not --exists: that also wants the plugin at GStreamer's own version, which libnice's is not.
  if ! in_root gst-inspect-1.0 "$element" >/dev/null 2>&1; then
    echo "FAIL: no GStreamer element $element" >&2
    failures=$((failures + 1))
  fi
done
# Recommended only: the H.264 decoder (gstreamer1.0-libav).
in_root gst-inspect-1.0 avdec_h264 >/dev/null 2>&1 || echo "note: avdec_h264 absent (gstreamer1.0-libav is recommended)"

echo "== QML modules the views import"
{
  grep -rhoE '^import Qt[A-Za-z0-9.]*' "$src/src" --include='*.qml' | sort -u
  cat <<'QML'
Window {
    // Objects whose implementation loads more modules or plugins only when created.
    FileDialog { id: fileDialog }
    MediaPlayer { audioOutput: AudioOutput {} videoOutput: videoOutput }
    VideoOutput { id: videoOutput }
    Shape {}
    Timer { interval: 500; running: true; onTriggered: { fileDialog.open(); Qt.callLater(Qt.quit) } }
}
QML
} > "$root/tmp/imports.qml"
cat "$root/tmp/imports.qml"
in_root sh -c 'QT_QPA_PLATFORM=offscreen timeout 20 /usr/lib/qt6/bin/qml /tmp/imports.qml' \
  >"$root/tmp/imports.log" 2>&1 || { echo "qml exited with $?"; failures=$((failures + 1)); }
cat "$root/tmp/imports.log"
check_log "$root/tmp/imports.log" "the module check"

echo "== the client under Xvfb"
in_root sh -c 'xvfb-run -a -s "-screen 0 1600x1000x24" sh -c "
  orvell 2>/tmp/orvell.log & pid=\$!
  sleep 8
  xwininfo -root -tree | grep -i orvell
  for w in \$(xwininfo -root -tree | awk \"/Orvell/ {print \\\$1}\"); do xprop -id \$w WM_CLASS _NET_WM_NAME; done
  kill -0 \$pid && echo client-running
  kill \$pid; wait \$pid || true"' | tee "$root/tmp/window.log"
cat "$root/tmp/orvell.log"
grep -q client-running "$root/tmp/window.log" || { echo "FAIL: the client did not keep running" >&2; failures=$((failures + 1)); }
grep -q 'WM_CLASS' "$root/tmp/window.log" || { echo "FAIL: no client window" >&2; failures=$((failures + 1)); }
check_log "$root/tmp/orvell.log" "the client"

echo "== installed files"
in_root dpkg -L orvell | grep -v '/$' | grep -E 'bin/|applications|metainfo|icons' | sort
[ "$failures" -eq 0 ] && echo "PASS" || { echo "$failures check(s) failed" >&2; exit 1; }
