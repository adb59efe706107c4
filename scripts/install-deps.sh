#!/usr/bin/env bash
# Installs every Debian 12 package Kalvinor needs to build, test and run. Needs root.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev
  libfftw3-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  clang libclang-rt-14-dev  # the fuzz targets (libFuzzer with the sanitizers)
  # independent readers and writers the tests compare against
  imagemagick ffmpeg python3-astropy python3-pil python3-numpy
  time  # GNU time: the peak memory bench/chain/run_chain.sh reports
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
