#!/usr/bin/env bash
# Installs the dependencies, builds, makes a seeing sequence with the project's own sample maker
# and runs the whole unattended chain on it with nothing tuned: the feature, the alignment
# points and the frames kept are the program's choice; align, optimize, stack, sharpen, save. Then the result is shown in the window (or,
# without a display, the window's picture is written).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build-demo -DKALVINOR_BUILD_BENCH=OFF -DKALVINOR_BUILD_TESTS=OFF
out=${KALVINOR_DEMO_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kalvinor/demo}
mkdir -p "$out"
rm -rf "$out/seeing"
# A lunar capture seen through turbulence: drifting shifts, local warp, changing blur, noise.
./build-demo/tools/kalvinor-samples seeing ser "$out/seeing" --scene lunar --size 640x480 --frames 160
./build-demo/src/cli/kalvinor-cli info "$out/seeing/sequence.ser"
echo "Running the whole chain with nothing tuned: the feature, the alignment points and the"
echo "number of frames kept are chosen by the program; the stack is sharpened and saved:"
./build-demo/src/cli/kalvinor-cli run "$out/seeing/sequence.ser" --points auto --keep auto \
  --layers 16,14,12,10,10,10 -o "$out/moon.png"
echo "The sharpened 16-bit stack is $out/moon.png (the scene itself is $out/seeing/truth.png)."
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build-demo/src/app/kalvinor "$out/moon.png"
fi
QT_QPA_PLATFORM=offscreen ./build-demo/src/app/kalvinor --screenshot "$out/window.png" "$out/moon.png"
echo "No display: the window's picture of the result is $out/window.png"
