#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-program benchmark: what a user waits for and what the machine must hold.
#   memory  peak RSS of "kalvinor-cli run" (and "align") on 640x480 8-bit mono SER captures of
#           1,001 and 10,001 frames (3 GB, deleted afterwards unless --keep)
#   chain   wall time of "kalvinor-cli run" on a 101-frame 1280x960 MPEG-4 AVI beside FFmpeg
#           decoding the same file alone; one thread against the default; the outputs of 1 and
#           2 threads compared byte for byte
#
# usage: bench/chain/run_chain.sh [--build DIR] [--work DIR] [--only memory|chain] [--repeat N]
#                                 [--keep]
#   --build DIR   holds src/cli/kalvinor-cli and tools/kalvinor-samples (default build/)
#   --work DIR    work folder (default $XDG_CACHE_HOME/kalvinor-bench, else ~/.cache/...)
#   --repeat N    rounds of the timed chain commands; the fastest of each counts (default 3)
#   --keep        keep the large captures for a later run
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
work=${XDG_CACHE_HOME:-$HOME/.cache}/kalvinor-bench
only=""
repeat=3
keep=0

die() { echo "run_chain: $*" >&2; exit 1; }
say() { echo "== $*" >&2; }

while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '3,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done

[[ -z $only || $only == memory || $only == chain ]] || die "--only takes memory or chain"
[[ $repeat =~ ^[1-9][0-9]*$ ]] || die "--repeat takes a positive number"
cli=$build/src/cli/kalvinor-cli
samples=$build/tools/kalvinor-samples
[[ -x $cli ]] || die "$cli is missing: cmake --build $build --target kalvinor-cli"
[[ -x $samples ]] || die "$samples is missing: cmake --build $build --target kalvinor-samples"
for tool in /usr/bin/time ffmpeg python3; do
  command -v $tool >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done
mkdir -p "$work"
results=$work/results.md
: >"$results"
row() { echo "$*" | tee -a "$results"; }

# Runs a command quietly; prints "WALL CPU PEAK_MB": wall seconds, user + system seconds of all its
# threads, peak resident memory. The output is left in $work/last.log.
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$work/last.log" 2>&1 ||
    die "failed ($(tail -n 1 "$work/last.log")): $*"
  awk '{ printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024 }' "$work/time.txt"
}

# SER of FRAMES frames: a few dozen distinct seeing frames repeated (rendering 10,001 would take
# half an hour, and reading does not care that they repeat). No timestamp trailer.
repeat_ser() {
  python3 - "$1" "$2" "$3" <<'EOF'
import struct, sys
src, dst, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(src, "rb").read()
header = bytearray(data[:178])
colour, _, width, height, depth, count = struct.unpack_from("<6i", header, 18)
assert colour == 0 and depth == 8, "a mono 8-bit SER is expected"
size = width * height
distinct = [data[178 + k * size:178 + (k + 1) * size] for k in range(count)]
struct.pack_into("<i", header, 38, frames)
with open(dst, "wb") as out:
    out.write(header)
    for n in range(frames):
        out.write(distinct[n % count])
EOF
}

# Seconds per stage of runs (pairs of LOG WALL) from their --progress json lines: a stage lasts
# from its first line to the next stage's, the last to its last line; before the first is opening
# and choosing the feature, after the last, writing the picture.
stages() {
  python3 - "$@" <<'EOF'
import json, sys
args = sys.argv[1:]
columns, names = [], ["open, feature"]
for log, wall in zip(args[0::2], args[1::2]):
    starts, end = {}, 0.0
    for line in open(log):
        if line.startswith("{"):
            record = json.loads(line)
            starts.setdefault(record["stage"], record["elapsed"])
            end = max(end, record["elapsed"])
    order = sorted(starts, key=starts.get)
    bounds = [0.0] + [starts[s] for s in order] + [end, float(wall)]
    spans = dict(zip(["open, feature"] + order + ["write, exit"],
                     (b - a for a, b in zip(bounds, bounds[1:]))))
    names += [s for s in order if s not in names]
    columns.append(spans)
names.append("write, exit")
print("| stage (wall s) | run | --points auto | --threads 1 |\n|---|---|---|---|")
for name in names:
    print("| %s | %s |" % (name, " | ".join("%.2f" % c[name] if name in c else "" for c in columns)))
EOF
}

memory_bench() {
  local base=$work/memory r t mb
  # The captures go even when a run fails.
  [[ $keep == 1 ]] || trap 'rm -f "$work"/memory/capture-*.ser*' EXIT
  if [[ ! -f $base/seeing/sequence.ser ]]; then
    say "rendering 40 distinct 640x480 frames"
    rm -rf "$base/seeing"
    "$samples" seeing ser "$base/seeing" --scene lunar --size 640x480 --frames 40 --bits 8 --seed 21 >/dev/null
  fi
  row ""
  row "| 640x480 8-bit mono SER | command | wall s | peak RSS MB |"
  row "|---|---|---|---|"
  for frames in 1001 10001; do
    local ser=$base/capture-$frames.ser
    if [[ ! -f $ser ]]; then
      say "writing $ser"
      repeat_ser "$base/seeing/sequence.ser" "$ser.partial" "$frames"
      mv "$ser.partial" "$ser"
    fi
    say "run and align on $frames frames"
    r=$(measure "$cli" run "$ser" --keep-percent 25 -o "$base/run-$frames.png" --quiet)
    read -r t _ mb <<<"$r"
    row "| $frames frames | \`run --keep-percent 25\` | $t | $mb |"
    r=$(measure "$cli" align "$ser" --x 320 --y 240 --box 256 --csv "$base/align-$frames.csv" --quiet)
    read -r t _ mb <<<"$r"
    row "| $frames frames | \`align --x 320 --y 240 --box 256\` | $t | $mb |"
  done
}

chain_bench() {
  local base=$work/chain
  local avi=$base/lunar-1280.avi
  if [[ ! -f $avi ]]; then
    say "rendering 101 lunar 1280x960 frames and encoding them"
    rm -rf "$base/seeing"
    "$samples" seeing png8 "$base/seeing" --scene lunar --size 1280x960 --frames 101 --seed 22 >/dev/null
    ffmpeg -hide_banner -loglevel error -y -framerate 30 -i "$base/seeing/frame_%04d.png" \
      -c:v mpeg4 -q:v 3 "$avi.partial.avi"
    mv "$avi.partial.avi" "$avi"
  fi
  # Rounds of every command in turn, the fastest of each kept: a busy machine slows them alike.
  say "timing FFmpeg's decode and kalvinor-cli run (fastest of $repeat rounds)"
  local run=("$cli" run "$avi" --keep-percent 25 --progress json) name r k
  local -A best=()
  for ((k = 0; k < repeat; ++k)); do
    for name in ffmpeg plain points threads-1; do
      case $name in
        ffmpeg) r=$(measure ffmpeg -hide_banner -loglevel error -i "$avi" -f null -) ;;
        plain) r=$(measure "${run[@]}" -o "$base/plain.png") ;;
        points) r=$(measure "${run[@]}" --points auto -o "$base/points.png") ;;
        threads-1) r=$(measure "${run[@]}" --threads 1 -o "$base/threads-1.png") ;;
      esac
      if [[ -z ${best[$name]:-} ]] || awk -v a="${r%% *}" -v b="${best[$name]%% *}" 'BEGIN { exit !(a < b) }'; then
        best[$name]=$r
        cp "$work/last.log" "$base/$name.log"
      fi
    done
  done
  row ""
  row "| 101-frame 1280x960 MPEG-4 AVI | wall s | over FFmpeg's decode | CPU s | peak RSS MB |"
  row "|---|---|---|---|---|"
  local label wall cpu mb decode
  decode=${best[ffmpeg]%% *}
  for name in ffmpeg plain points threads-1; do
    case $name in
      ffmpeg) label="\`ffmpeg -i x.avi -f null -\` (decode alone)" ;;
      plain) label="\`run --keep-percent 25\`" ;;
      points) label="\`run --keep-percent 25 --points auto\`" ;;
      threads-1) label="\`run --keep-percent 25 --threads 1\`" ;;
    esac
    read -r wall cpu mb <<<"${best[$name]}"
    row "| $label | $wall | $(awk -v a="$wall" -v b="$decode" 'BEGIN { printf "%.1fx", a / b }') | $cpu | $mb |"
  done
  row ""
  stages "$base/plain.log" "${best[plain]%% *}" "$base/points.log" "${best[points]%% *}" \
    "$base/threads-1.log" "${best[threads-1]%% *}" | tee -a "$results"

  say "comparing the outputs of 1 and 2 threads"
  local same
  for name in plain points; do
    local extra=()
    [[ $name == points ]] && extra=(--points auto)
    for threads in 1 2; do
      measure "$cli" run "$avi" --keep-percent 25 "${extra[@]}" --threads $threads \
        -o "$base/$name-t$threads.png" >/dev/null
    done
    same=identical
    cmp -s "$base/$name-t1.png" "$base/$name-t2.png" || same=DIFFERENT
    row ""
    row "\`run${extra[*]:+ ${extra[*]}}\` with --threads 1 and 2: outputs $same"
  done
}

row "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
[[ -z $only || $only == memory ]] && memory_bench
[[ -z $only || $only == chain ]] && chain_bench
row ""
row "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
say "tables in $results"
