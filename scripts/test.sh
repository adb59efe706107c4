#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test; then the core's tests for the file
# readers and writers, the processing stages and the command line, and the window's lifetime
# tests (closing or reopening while a run waits), again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)"
bash scripts/build.sh build-asan -DKALVINOR_SANITIZE=ON -DKALVINOR_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -R 'Hostile|Reader|Tiff|Fits|Ser|Avi|Still|Cli|Optimizer|AlignPoints|MultiPoint|Project|Stack|Wavelet|Writer|CommandLine|Unattended|Warp|Zones|Voronoi|PointMeasure|LocalShift|AutoPoints|RingCorrelation|WindowLifetime'
