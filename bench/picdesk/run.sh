#!/usr/bin/env bash
# picdesk build against ImageMagick + img2pdf on 20 photos of 4000 x 3000
# pixels: width 1600, quality 75, limit 300 (x 1000 bytes). Prints the time
# ratio and checks that every picture in each PDF is within the limit.
#   bench/picdesk/run.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="${1:-$root/build}/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# Photo-like pictures: fractal plasma with sensor-like noise, made here (not
# downloaded); four scenes, each shifted into five pictures.
mkdir -p "$work/photos"
for seed in 1 2 3 4; do
  convert -size 2000x1500 -seed "$seed" plasma:fractal -resize 4000x3000 -attenuate 1.5 +noise Gaussian \
    -quality 92 "$work/scene$seed.jpg"
  for shift in 0 1 2 3 4; do
    convert "$work/scene$seed.jpg" -roll "+$((shift * 700))+$((shift * 400))" -quality 92 \
      "$work/photos/photo-$seed-$shift.jpg"
  done
done
rm "$work"/scene*.jpg

cat > "$work/Config.ini" <<INI
[PIC]
Width=1600
Height=0
Quality=75
Gray=0
PicPath=$work/pics
MaxSize=300
[PDF]
Left=10
Top=10
Pad=10
PdfFileName=bench
PdfFilePath=$work/ours
INI

cat > "$work/magick.sh" <<SH
#!/usr/bin/env bash
set -e
rm -rf "$work/magick" && mkdir -p "$work/magick"
for f in "$work"/photos/*.jpg; do
  convert "\$f" -resize 1600x -quality 75 -define jpeg:extent=300kb "$work/magick/\$(basename "\$f")"
done
img2pdf "$work"/magick/*.jpg -o "$work/magick/bench.pdf"
SH
chmod +x "$work/magick.sh"

hyperfine --runs 3 --export-json "$work/times.json" \
  --prepare "rm -rf $work/ours $work/pics" \
  -n picdesk "$bin/picdesk build --config $work/Config.ini $work/photos/*.jpg" \
  -n imagemagick "$work/magick.sh"

# hyperfine prepares every run of both commands, so our PDF is made once more.
rm -rf "$work/ours" "$work/pics"
"$bin/picdesk" build --config "$work/Config.ini" "$work"/photos/*.jpg

# Every embedded picture within 300,000 bytes?
check() {
  local pdf=$1 name=$2 dir
  dir=$(mktemp -d -p "$work")
  pdfimages -j "$pdf" "$dir/img"
  local total=0 over=0
  for f in "$dir"/img-*; do
    total=$((total + 1))
    if [ "$(stat -c %s "$f")" -gt 300000 ]; then over=$((over + 1)); fi
  done
  echo "$name: $total pictures, $over over the limit"
}
check "$work/ours/bench.pdf" picdesk
check "$work/magick/bench.pdf" imagemagick

python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
ratio = r["picdesk"] / r["imagemagick"]
print(f"picdesk: {ratio:.2f}x ImageMagick + img2pdf (target <= 0.5x) {'ok' if ratio <= 0.5 else 'MISSED'}")
PY
