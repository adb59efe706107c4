#!/usr/bin/env bash
# Installs the dependencies, builds, makes a small sample sequence with the project's own
# sample maker and runs the whole unattended chain on it: align, keep the best frames, stack
# a reference, optimize, stack, sharpen and save. Then the result is shown in the window (or,
# without a display, the window's picture is written).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build-demo -DKALVINOR_BUILD_BENCH=OFF -DKALVINOR_BUILD_TESTS=OFF
out=${KALVINOR_DEMO_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kalvinor/demo}
mkdir -p "$out"
rm -f "$out"/sequence.ser "$out"/sequence.png
./build-demo/tools/kalvinor-samples ser "$out" --frames 120 --size 320x240 --blur-max 3 --noise 6
./build-demo/src/cli/kalvinor-cli info "$out/sequence.ser"
echo "Running the whole chain on the planet's centre (box 128, best 30 %, sharpened):"
./build-demo/src/cli/kalvinor-cli run "$out/sequence.ser" --box 128 --keep-percent 30 --reference 10 \
  --layers 16,14,12,10,10,10 -o "$out/sequence.png"
echo "The sharpened 16-bit stack is $out/sequence.png (the scene itself is $out/truth.png)."
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build-demo/src/app/kalvinor "$out/sequence.png"
fi
QT_QPA_PLATFORM=offscreen ./build-demo/src/app/kalvinor --screenshot "$out/window.png" "$out/sequence.png"
echo "No display: the window's picture of the result is $out/window.png"
