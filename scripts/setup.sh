#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libspng-dev
  libsndfile1-dev libasound2-dev
  libcli11-dev nlohmann-json3-dev libssl-dev
)
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
