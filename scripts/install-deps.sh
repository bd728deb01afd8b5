#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need. Idempotent: when every
# package is already present it touches nothing and does not refresh the package lists.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build ccache mold pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml
  qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  qml6-module-qtcore qml6-module-qt-labs-platform qml6-module-qtquick-shapes
  qml6-module-qt5compat-graphicaleffects qml6-module-qttest
  qt6-websockets-dev qml6-module-qtwebsockets qt6-multimedia-dev qml6-module-qtmultimedia
  qt6-httpserver-dev qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins
  qtkeychain-qt6-dev qcoro-qt6-dev libbenchmark-dev
  protobuf-compiler libprotobuf-dev  # the LiveKit signalling messages (src/media/livekit)
  # WebRTC for the media engine and the loopback media server
  gstreamer1.0-plugins-bad libgstreamer-plugins-bad1.0-dev gstreamer1.0-nice
  gstreamer1.0-pulseaudio gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools
  chromium  # runs the protocol's own browser client against the loopback media server
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  pulseaudio pulseaudio-utils gstreamer1.0-plugins-good
  g++-mingw-w64-x86-64  # type-checks the Win32-only units of src/platform/windows
  libx11-dev libxi-dev libxtst-dev  # global keys under X11; XTEST presses keys in its test
  libxcb1-dev  # the windows a screen share can show
  fonts-dejavu-core fonts-noto-color-emoji
  dpkg-dev file  # the Debian package: dpkg-shlibdeps finds its library dependencies, file its programs
)

# The browser client is fetched with npm; a machine that has Node already keeps its own.
if ! command -v npm >/dev/null 2>&1; then
  PKGS+=(npm)
fi

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Recommends pull a desktop's worth of packages (pulseaudio alone drags in dozens); the list above
# names everything that is needed.
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
