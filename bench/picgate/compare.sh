#!/usr/bin/env bash
# Times picgate_convert (LoadImageFromFile + SaveImageToFile, JPEG quality 80)
# against `djpeg | cjpeg -quality 80` on the same A4 page at 300 dpi
# (2480 x 3508), in one hyperfine run, and prints the ratio (target <= 1.1),
# once as the commands run and once with each pinned to one core.
# Usage: bench/picgate/compare.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
tool=$build/bin/picgate_convert
[ -x "$tool" ] || { echo "build picgate_convert first ($tool)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A photo-like page with grain, so the codec has real work to do.
convert rose: -resize 2480x3508! -seed 7 -attenuate 0.4 +noise Gaussian \
  -density 300 -units PixelsPerInch -quality 90 "$work/page.jpg"

# djpeg and cjpeg overlap on two cores while our load and save run one after
# the other, so the pair is also timed with everything on one core.
hyperfine --warmup 2 --runs 15 --export-json "$work/times.json" \
  -n picgate "'$tool' '$work/page.jpg' '$work/ours.jpg' 80" \
  -n djpeg-cjpeg "djpeg '$work/page.jpg' | cjpeg -quality 80 > '$work/theirs.jpg'" \
  -n picgate-1cpu "taskset -c 0 '$tool' '$work/page.jpg' '$work/ours.jpg' 80" \
  -n djpeg-cjpeg-1cpu "taskset -c 0 sh -c \"djpeg '$work/page.jpg' | cjpeg -quality 80 > '$work/theirs.jpg'\""

python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
for suffix, label in (("", "any cores"), ("-1cpu", "one core")):
    ratio = results["picgate" + suffix] / results["djpeg-cjpeg" + suffix]
    print(f"picgate / (djpeg | cjpeg), {label}: {ratio:.2f}  (target <= 1.10)")
PY
