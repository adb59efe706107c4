#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test; then the core's tests for the file
# readers and writers, the processing stages and the command line, and the window's lifetime
# tests (closing or reopening while a run waits), the calibration and the curve files and the
# work spread over threads, again under AddressSanitizer and UBSan, with every fuzz target's
# corpus replayed through it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Line tables are all a failing test's backtrace needs, at a fraction of full debug info's cost.
bash scripts/build.sh build -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
ctest --test-dir build --output-on-failure -j"$(nproc)"
# -O1 is the sanitizers' usual level: it finds the same faults and compiles twice as fast as -O2.
bash scripts/build.sh build-asan -DKALVINOR_SANITIZE=ON -DKALVINOR_BUILD_BENCH=OFF \
  -DKALVINOR_BUILD_FUZZ=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -R 'Hostile|Reader|Tiff|Fits|Ser|Avi|Still|Cli|Optimizer|AlignPoints|MultiPoint|Project|Stack|Wavelet|Writer|CommandLine|Unattended|Warp|Zones|Voronoi|PointMeasure|LocalShift|AutoPoints|RingCorrelation|Calibrat|Sigma|Master|GammaCurveFile|WindowLifetime|Resample|FineGrid|FuzzReplay|ParallelFor|ReadAhead|Banded|PointThreads|WarpThreads|ZoneThreads|ThreadsCommand'
