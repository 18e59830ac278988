#!/usr/bin/env bash
# Times pixmill's page operations against ImageMagick (and rotation against
# vips too) on a 2480 x 3508 colour page, JPEG in and JPEG out at quality 90,
# whole processes in one hyperfine run, and prints the time ratios.
#   bench/pixmill-ops/run.sh [BUILD_DIR]      (default: build)
# Targets: rotate at most 0.7x vips's time; every operation at most 0.25x
# ImageMagick's time. Each line also gives both sides' wall and CPU (user +
# system) times: vips runs threads, so its CPU time exceeds its wall time.
# ImageMagick is called as /usr/bin/convert, the Debian program itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build}/bin" && pwd)
magick=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A colour page with texture, flat areas and dark text-like bars, as a scan.
"$magick" -size 2480x3508 -seed 7 plasma:white-lightblue -blur 0x2 \
  -fill '#202020' -draw "rectangle 200,300 2200,340" -draw "rectangle 200,420 1900,460" \
  -draw "rectangle 200,540 2100,580" -draw "rectangle 200,3000 900,3200" \
  -density 300 -units PixelsPerInch -quality 90 "$work/page.jpg"

cd "$work"
hyperfine --warmup 1 --runs 5 --export-json times.json \
  -n pixmill-rotate "$bin/pixmill rotate page.jpg rot.jpg 30 --quality 90" \
  -n magick-rotate "$magick page.jpg -rotate 30 -quality 90 rot-im.jpg" \
  -n vips-rotate "vips similarity page.jpg rot-vips.jpg[Q=90] --angle 30" \
  -n pixmill-gray "$bin/pixmill gray page.jpg gray.jpg --quality 90" \
  -n magick-gray "$magick page.jpg -colorspace gray -quality 90 gray-im.jpg" \
  -n pixmill-binarize "$bin/pixmill unicolor page.jpg bw.jpg --quality 90" \
  -n magick-binarize "$magick page.jpg -threshold 50% -quality 90 bw-im.jpg" \
  -n pixmill-sharpen "$bin/pixmill sharpen page.jpg sharp.jpg 15 --quality 90" \
  -n magick-sharpen "$magick page.jpg -sharpen 0x1 -quality 90 sharp-im.jpg"

python3 - times.json <<'PY'
import json, sys
results = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
wall = {name: x["median"] * 1000 for name, x in results.items()}
cpu = {name: (x["user"] + x["system"]) * 1000 for name, x in results.items()}
rows = [("rotate", "vips-rotate", 0.7), ("rotate", "magick-rotate", 0.25), ("gray", "magick-gray", 0.25),
        ("binarize", "magick-binarize", 0.25), ("sharpen", "magick-sharpen", 0.25)]
for op, other, target in rows:
    ours = "pixmill-" + op
    ratio = wall[ours] / wall[other]
    print(f"{op}: {ratio:.2f}x {other} (target <= {target}x) {'ok' if ratio <= target else 'MISSED'}"
          f"  [wall {wall[ours]:.0f} / {wall[other]:.0f} ms, CPU {cpu[ours]:.0f} / {cpu[other]:.0f} ms]")
PY
