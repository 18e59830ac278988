#!/usr/bin/env bash
# PXMImgResample the way pages travel: a 2480 x 3508 colour page (A4 at
# 300 dpi) as JPEG in, half size as JPEG out, whole processes, against
# ImageMagick (convert -sample 50% for the fast mode, -resize 50% for the
# slow one) and vips resize, all writing quality 75. Prints each tool's time
# relative to ours and the peak memory of each process.
#   bench/pixmill/run.sh [BUILD_DIR]      (default: build)
# Targets: pixmill no slower than vips, and at most 0.5 x ImageMagick's time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="${1:-$root/build}/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A photo-like colour page made here: fractal plasma with sensor-like noise.
convert -size 1240x1754 -seed 7 plasma:fractal -resize '2480x3508!' -attenuate 1.2 +noise Gaussian \
  -density 300 -units PixelsPerInch -quality 85 "$work/page.jpg"

declare -A commands=(
  [pixmill-fast]="$bin/pixmill resample $work/page.jpg $work/fast.jpg 1240 1754 --fast --quality 75"
  [pixmill-slow]="$bin/pixmill resample $work/page.jpg $work/slow.jpg 1240 1754 --quality 75"
  [magick-sample]="convert $work/page.jpg -sample 50% -quality 75 $work/sample.jpg"
  [magick-resize]="convert $work/page.jpg -resize 50% -quality 75 $work/resize.jpg"
  [vips-resize]="vips resize $work/page.jpg $work/vips.jpg[Q=75] 0.5"
)
order=(pixmill-fast pixmill-slow magick-sample magick-resize vips-resize)

args=()
for name in "${order[@]}"; do args+=(-n "$name" "${commands[$name]}"); done
hyperfine --warmup 2 --runs 10 --export-json "$work/times.json" "${args[@]}" >/dev/null

# Peak resident memory of one run each (GNU time, kilobytes).
for name in "${order[@]}"; do
  /usr/bin/time -f "%M" -o "$work/$name.mem" ${commands[$name]} >/dev/null
done

# The outputs must be real half-size JPEG files.
for f in fast slow; do
  identify -format '%m %wx%h\n' "$work/$f.jpg" | grep -qx 'JPEG 1240x1754' || { echo "bad output $f.jpg"; exit 1; }
done

python3 - "$work" "${order[@]}" <<'PY'
import json, sys
work, names = sys.argv[1], sys.argv[2:]
times = {r["command"]: r["mean"] for r in json.load(open(f"{work}/times.json"))["results"]}
memory = {n: int(open(f"{work}/{n}.mem").read().split()[-1]) for n in names}
print(f"{'command':15} {'time / pixmill-fast':>20} {'peak MiB':>9}")
for n in names:
    print(f"{n:15} {times[n] / times['pixmill-fast']:20.2f} {memory[n] / 1024:9.1f}")
fast, slow = times["pixmill-fast"], times["pixmill-slow"]
print()
print(f"fast: {fast / times['vips-resize']:.2f} x vips, {fast / times['magick-sample']:.2f} x convert -sample")
print(f"slow: {slow / times['vips-resize']:.2f} x vips, {slow / times['magick-resize']:.2f} x convert -resize")
PY
