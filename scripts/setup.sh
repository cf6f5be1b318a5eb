#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the fuzz runs and the
# benchmarks need (clang only builds the fuzz targets; libtsan2 is the
# ThreadSanitizer run-time; Pillow is a bench peer, taskset from util-linux
# pins the jobs benchmark; dpkg-dev, man-db and bash-completion serve the
# packaging, manual-page and completion tests; pngcheck and the Tango icons
# the test that every saved icon is valid, pngcheck and optipng the test of
# what other PNG tools make of icons, the Tango and Adwaita icons and
# valgrind the whole-process benchmarks; the headless browser and node
# drive the gallery's browser tests; shared-mime-info, xdg-utils and
# libglib2.0-bin's gio the test of the icon type and thumbnailer), then the
# browser tests' npm packages from their lock file.
set -euo pipefail
packages=(
  cmake g++ make pkg-config libtsan2 util-linux
  libpng-dev zlib1g-dev libdeflate-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libspng-dev
  libsndfile1-dev libasound2-dev
  libcli11-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  python3 python3-pil
  dpkg-dev man-db bash-completion lintian
  pngcheck optipng tango-icon-theme adwaita-icon-theme valgrind
  chromium-headless-shell nodejs
  shared-mime-info xdg-utils libglib2.0-bin
)
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
# Some builds of nodejs carry npm themselves and conflict with the package.
if ! command -v npm >/dev/null; then $SUDO apt-get install -y --no-install-recommends npm; fi
"$(cd "$(dirname "$0")/.." && pwd)/tests/browser/install.sh"
