#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the tests and the tools need.
# Idempotent: does nothing (not even `apt-get update`) when every package is present.
set -euo pipefail

packages=(
  # build and test
  cmake ninja-build g++ ccache mold pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # engine
  libboost-dev libmsgpack-cxx-dev libyaml-cpp-dev nlohmann-json3-dev uuid-dev
  libzip-dev zlib1g-dev libpango1.0-dev libcairo2-dev fontconfig fonts-dejavu-core
  # network request patch: web transfers (curl's headers to build; libcurl.so.4, opened at run time)
  libcurl4-openssl-dev libcurl4
  # the sanitizer build (test.sh) and its fuzz targets, with libFuzzer
  clang libclang-rt-dev
  # second readers of what the engine writes (the interoperability tests)
  python3-yaml python3-msgpack
  # document containers (zip and unzip: their tests check archives against the common tools)
  zip unzip
  # editor platform services
  qt6-base-dev
  # the documentation window: a web view whose in-process scheme serves the program's pages
  qt6-webengine-dev
  # the value formatter: expressions typed into number fields, number formats
  libmuparser-dev libicu-dev
  # patch descriptions: Markdown to HTML
  libcmark-dev
  # the patch information popover's video preview (Qt's GStreamer backend needs the base plugins)
  qt6-multimedia-dev gstreamer1.0-plugins-base
  # resources: PDF pages, TIFF images, MIDI input
  qt6-pdf-dev qt6-image-formats-plugins librtmidi-dev
  # screenshots of the editor's screens under a virtual X server (component-demo --screenshot), and the
  # editor's own window under X (the xcb platform plugin)
  xvfb xauth qt6-qpa-plugins
  # the real program driven from outside under a window manager: real X clicks and keys, window properties
  xdotool openbox x11-utils
  # usage analytics and crash reports: the anonymous identifier in the secret service, a crash's stack
  libsecret-1-dev libunwind-dev
  # renderer: images, video; recordings are H.264 through libavcodec's libx264
  libpng-dev libjpeg62-turbo-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  # phones attached by USB: the usbmuxd client library
  libusbmuxd-dev
  # sharing: email with the file attached (xdg-email); the notification tests' private session bus
  xdg-utils dbus
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
