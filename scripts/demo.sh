#!/usr/bin/env bash
# Installs the dependencies, builds, makes a small sample sequence with the project's own
# sample maker and opens it in the window. Without a display the window starts offscreen and
# a screenshot is written instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build-demo -DKALVINOR_BUILD_BENCH=OFF -DKALVINOR_BUILD_TESTS=OFF
out=${KALVINOR_DEMO_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kalvinor/demo}
mkdir -p "$out"
rm -f "$out"/frame_*.png
./build-demo/tools/kalvinor-samples png16 "$out" --frames 24 --size 320x240 --blur-max 2.5 --noise 3
./build-demo/src/cli/kalvinor-cli info "$out"/frame_*.png
echo "Registering and grading the frames on the planet's centre (box 128):"
./build-demo/src/cli/kalvinor-cli align "$out"/frame_*.png --x 160 --y 120 --box 128 --csv "$out/align.csv"
echo "Per-frame shifts and grades: $out/align.csv (the true shifts are in $out/truth.csv)"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the sample sequence in $out in the Kalvinor window."
  exec ./build-demo/src/app/kalvinor "$out"/frame_*.png
fi
QT_QPA_PLATFORM=offscreen ./build-demo/src/app/kalvinor --screenshot "$out/window.png" "$out"/frame_*.png
echo "No display: the window ran offscreen with the sample sequence; its picture is $out/window.png"
