#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Seeing quality benchmark: renders seeded seeing sequences whose scene and shifts are known,
# stacks each with kalvinor-cli and with PlanetarySystemStacker (PSS), and scores the results
# against the scene beside reference figures. See README.md beside this script.
#
# usage: bench/quality/run_quality.sh [--out DIR] [--build DIR] [--label NAME] [--only A,B]
#                                     [--keep ARG] [--shares P,Q,..] [--no-pss] [--rerun-pss]
#   --keep ARG     kalvinor's keep option: "auto", or a percentage (default 25)
#   --shares LIST  also stack with each of these fixed percentages and score them
#   KALVINOR_STACK_ARGS  extra arguments for kalvinor-cli stack (e.g. "--estimator 1")
#   KALVINOR_ALIGN_ARGS  extra arguments for the kalvinor-cli align run behind "reg RMS px"
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
out=${XDG_CACHE_HOME:-$HOME/.cache}/kalvinor/bench
label=latest
only=""
keep=25
shares=""
use_pss=1
rerun_pss=0
python=/usr/bin/python3  # Debian's, with the distribution's numpy, scipy, OpenCV and astropy

die() { echo "run_quality: $*" >&2; exit 1; }
say() { echo "== $*" >&2; }

while [[ $# -gt 0 ]]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --label) label=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --shares) shares=$2; shift 2 ;;
    --no-pss) use_pss=0; shift ;;
    --rerun-pss) rerun_pss=1; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done

cli=$build/src/cli/kalvinor-cli
samples=$build/tools/kalvinor-samples
[[ -x $cli ]] || die "$cli is missing: build it first (cmake --build $build --target kalvinor-cli)"
[[ -x $samples ]] || die "$samples is missing: build it first (cmake --build $build --target kalvinor-samples)"

# Installs the Debian packages the benchmark runs on, once.
ensure_packages() {
  local wanted=(time python3-numpy python3-scipy python3-opencv python3-astropy)
  [[ $use_pss == 1 ]] && wanted+=(planetary-system-stacker)
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [[ ${#missing[@]} == 0 ]] && return
  local sudo=()
  if [[ $(id -u) != 0 ]]; then
    command -v sudo >/dev/null || die "needs the packages ${missing[*]} (run as root or install them)"
    sudo=(sudo)
  fi
  say "installing ${missing[*]} (once)"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get install -y -q "${missing[@]}" >&2 ||
    { "${sudo[@]}" apt-get update -q >&2 && "${sudo[@]}" apt-get install -y -q "${missing[@]}" >&2; } ||
    die "could not install ${missing[*]}"
}
ensure_packages

# name | scene | size | frames | format | options. Each scene appears small and large, with and
# without local distortion, and two with strong distortion (1.4 px RMS) for multi-point stacking;
# the formats cover SER (mono, mosaic), AVI and FITS, PNG, BMP series. The last one is
# undersampled (a camera with pixels twice the scene's sampling) for the 2x stacks.
sequences=(
  "lunar-640-ser|lunar|640x480|160|ser|--seed 11 --distortion 0"
  "planet-640-png|planet|640x480|160|png16|--seed 12 --bits 12 --distortion 0.5"
  "solar-640-fits|solar|640x480|160|fits16|--seed 13 --bits 12 --distortion 0.5"
  "lunar-1280-serbayer|lunar|1280x960|120|ser-bayer|--seed 14 --bits 12 --distortion 0.5"
  "planet-1280-avi|planet|1280x960|120|avi|--seed 15 --colour --distortion 0"
  "solar-1280-bmp|solar|1280x960|120|bmp|--seed 16 --distortion 0"
  "lunar-640-warp|lunar|640x480|160|ser|--seed 17 --distortion 1.0"
  "solar-640-warp|solar|640x480|160|fits16|--seed 18 --bits 12 --distortion 1.0"
  "lunar-320-coarse2|lunar|320x240|200|ser|--seed 19 --bits 12 --distortion 0 --pixel-scale 2"
)

# The files a stacker is given: the container, or the frames in order.
source_files() {
  local seq=$1
  compgen -G "$seq/sequence.*" >/dev/null && { ls "$seq"/sequence.*; return; }
  ls "$seq"/frame_* | sort
}

# Renders a sequence unless it is there; a half-written one never counts.
render() {
  local seq=$1 scene=$2 size=$3 frames=$4 format=$5 options=$6
  [[ -f $seq/truth.csv ]] && return
  say "rendering $(basename "$seq")"
  rm -rf "$seq.partial"
  # shellcheck disable=SC2086
  "$samples" seeing "$format" "$seq.partial" --scene "$scene" --size "$size" --frames "$frames" $options
  rm -rf "$seq"
  mv "$seq.partial" "$seq"
}

# PSS on the same input, kept beside the sequence (its result does not change between runs).
# Prints the result's path, or a note on why there is none.
run_pss() {
  local seq=$1 input result files
  mapfile -t files < <(source_files "$seq")
  case ${files[0]} in
    *.ser|*.avi) input=${files[0]}; result=${input%.*}_pss.tiff ;;
    *.png|*.fit|*.tif)
      # A folder of the frames alone, so PSS does not take the truth for a frame.
      input=$seq/pss-frames; result=$input"_pss.tiff"
      mkdir -p "$input"
      for f in "${files[@]}"; do ln -sf "../$(basename "$f")" "$input/"; done ;;
    *) echo "n/a (PSS reads no ${files[0]##*.} series)"; return ;;
  esac
  if [[ $rerun_pss == 1 || ! -f $result || ! -f $seq/pss-time.txt ]]; then
    say "PSS on $(basename "$seq")"
    rm -f "$result"
    mkdir -p "$out/pss-home"
    # PSS keeps caches and settings in the home folder: give it one of its own.
    (cd "$seq" && HOME=$out/pss-home QT_QPA_PLATFORM=offscreen /usr/bin/time -v -o "$seq/pss-time.txt" \
      $python /usr/bin/PlanetarySystemStacker "$input" --stack_percent 25 --out_format tiff \
      >"$seq/pss.log" 2>&1) || true
  fi
  if [[ -f $result ]]; then echo "$result"; else echo "n/a (PSS failed, see $seq/pss.log)"; fi
}

runs=$out/runs/$label
mkdir -p "$runs"
records=()
for entry in "${sequences[@]}"; do
  IFS='|' read -r name scene size frames format options <<<"$entry"
  [[ -n $only && ",$only," != *",$name,"* ]] && continue
  seq=$out/sequences/$name
  render "$seq" "$scene" "$size" "$frames" "$format" "$options"
  run=$runs/$name
  mkdir -p "$run"
  mapfile -t files < <(source_files "$seq")
  width=${size%x*} height=${size#*x}
  box=256
  (( box < height )) || box=128  # a box the frame holds
  feature=(--x $((width / 2)) --y $((height / 2)) --box $box)

  say "kalvinor-cli stack on $name"
  rm -f "$run/kalvinor.tif"
  keep_args=(--keep-percent "$keep")
  [[ $keep == auto ]] && keep_args=(--keep auto)
  # shellcheck disable=SC2086
  /usr/bin/time -v -o "$run/kalvinor-time.txt" "$cli" stack "${files[@]}" "${feature[@]}" \
    "${keep_args[@]}" --optimize -o "$run/kalvinor.tif" ${KALVINOR_STACK_ARGS:-} >"$run/kalvinor.log" 2>&1 ||
    say "kalvinor-cli stack failed on $name (see $run/kalvinor.log)"
  share_results=()
  for share in ${shares//,/ }; do
    say "kalvinor-cli stack on $name keeping $share %"
    rm -f "$run/share-$share.tif"
    # shellcheck disable=SC2086
    "$cli" stack "${files[@]}" "${feature[@]}" --keep-percent "$share" --optimize -o "$run/share-$share.tif" \
      ${KALVINOR_STACK_ARGS:-} >"$run/share-$share.log" 2>&1 ||
      say "kalvinor-cli stack failed on $name keeping $share % (see $run/share-$share.log)"
    share_results+=(--share-result "$share=$run/share-$share.tif")
  done
  # An undersampled sequence is also stacked at its pixel scale, scored against truth-fine.png.
  scale=$(grep -oP -- '--pixel-scale \K[0-9]+' <<<"$options" || true)
  fine_results=()
  for mode in ${scale:+drizzle resample}; do
    say "kalvinor-cli stack --$mode $scale on $name"
    rm -f "$run/$mode.tif"
    # shellcheck disable=SC2086
    /usr/bin/time -v -o "$run/$mode-time.txt" "$cli" stack "${files[@]}" "${feature[@]}" \
      "${keep_args[@]}" --optimize "--$mode" "$scale" -o "$run/$mode.tif" ${KALVINOR_STACK_ARGS:-} \
      >"$run/$mode.log" 2>&1 || say "kalvinor-cli stack --$mode failed on $name (see $run/$mode.log)"
    fine_results+=(--fine-result "$mode=$run/$mode.tif")
  done
  # shellcheck disable=SC2086
  "$cli" align "${files[@]}" "${feature[@]}" --optimize --csv "$run/align.csv" ${KALVINOR_ALIGN_ARGS:-} \
    >"$run/align.log" 2>&1 || say "kalvinor-cli align failed on $name (see $run/align.log)"

  pss=(--pss-note "not run")
  if [[ $use_pss == 1 ]]; then
    found=$(run_pss "$seq")
    if [[ -f $found ]]; then pss=(--pss "$found" --pss-time "$seq/pss-time.txt"); else pss=(--pss-note "$found"); fi
  fi

  say "scoring $name"
  $python "$here/score.py" sequence --seq "$seq" --format "$format" --out "$run/record.json" \
    --kalvinor "$run/kalvinor.tif" --kalvinor-time "$run/kalvinor-time.txt" --align "$run/align.csv" "${pss[@]}" \
    --kalvinor-keep "$keep" "${share_results[@]}" ${scale:+--scale "$scale"} "${fine_results[@]}"
  records+=("$run/record.json")
done

[[ ${#records[@]} -gt 0 ]] || die "no sequence matches --only $only"
$python "$here/score.py" table "${records[@]}" --markdown "$runs/quality.md"
say "table written to $runs/quality.md"
