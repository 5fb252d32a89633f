#!/usr/bin/env bash
# Installs every Debian package the shell needs to build, run and be tested.
# Idempotent: when all are installed already it only says so.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libspeechd-dev
  # run: the web processes' sandbox (WebKit starts them through bubblewrap)
  bubblewrap xdg-dbus-proxy
  libcups2-dev  # printing: the CUPS client library submits the jobs
  libharfbuzz-dev libfontconfig-dev  # printing: a print's fonts cut to its characters
  libx11-dev  # the kiosk session waits for its window manager to take the display
  openbox     # the kiosk session's window manager (the e2e suite's too)
  # the fuzz targets: clang with libFuzzer and its sanitizer run-times
  clang libclang-rt-14-dev
  # speech
  speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  # the shell's Chinese texts
  fonts-wqy-zenhei
  # printing: CUPS with a PDF printer
  cups cups-client cups-bsd printer-driver-cups-pdf
  # a display without a screen, and the end-to-end tests' tools (the tests read
  # message boxes through the accessibility service, on a session bus of their own)
  xvfb xauth openbox xdotool x11-utils imagemagick poppler-utils
  dbus-daemon at-spi2-core python3 python3-gi gir1.2-atspi-2.0
  # an input method for the tests that type Chinese into the shell's prompt:
  # fcitx5 with pinyin and its GTK 3 module (gdbus: whether it is on the bus yet)
  fcitx5 fcitx5-chinese-addons fcitx5-frontend-gtk3 libglib2.0-bin
  # a Wayland desktop without a screen for the e2e_wayland group: weston's
  # headless backend and its screenshooter
  weston
  curl procps ca-certificates
  # the Debian package and its checks (the package test also shows the menu
  # entry through GTK's introspection bindings)
  lintian desktop-file-utils appstream gir1.2-gtk-3.0
)

missing=()
for package in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

sudo=()
if [[ $(id -u) != 0 ]]; then
  if command -v sudo >/dev/null; then
    sudo=(sudo)
  else
    echo "setup: missing packages (${missing[*]}) and no root rights to install them" >&2
    exit 1
  fi
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
# With recommends: WebKit wants Mesa's software renderer (libgl1-mesa-dri) under Xvfb.
"${sudo[@]}" apt-get install -y "${missing[@]}"
